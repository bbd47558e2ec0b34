#pragma once
// Runs a blocking function on a QtConcurrent worker and hands its result, or its
// exception exactly as thrown, back to the awaiting coroutine (QtConcurrent itself
// would wrap foreign exceptions in QUnhandledException). The event loop keeps running
// meanwhile. Long jobs (bulk moves and deletions, hashing, decryption) go to a pool of
// their own, so that short bookkeeping on the global pool never queues behind them.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace Core {

// The pool of long jobs; as many threads as the machine has cores.
QThreadPool* longJobPool();

namespace Detail {

template <typename R>
using WorkerValue = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

template <typename R>
struct WorkerOutcome {
    std::optional<WorkerValue<R>> value;
    std::exception_ptr error;
};

// Built outside the coroutine: GCC 12 mishandles capturing lambdas made inside a
// co_await expression of a coroutine template.
template <typename F, typename R = std::invoke_result_t<F>>
QFuture<WorkerOutcome<R>> startOnWorker(QThreadPool* pool, F f)
{
    return QtConcurrent::run(pool, [f = std::move(f)]() -> WorkerOutcome<R> {
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                return {std::monostate{}, {}};
            } else {
                return {f(), {}};
            }
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
}

} // namespace Detail

template <typename F>
requires std::is_void_v<std::invoke_result_t<F>> QCoro::Task<void> onWorkerIn(QThreadPool* pool, F f)
{
    QFuture<Detail::WorkerOutcome<void>> future = Detail::startOnWorker(pool, std::move(f));
    const Detail::WorkerOutcome<void> out = co_await future;
    if (out.error)
        std::rethrow_exception(out.error);
}

template <typename F, typename R = std::invoke_result_t<F>>
requires(!std::is_void_v<R>) QCoro::Task<R> onWorkerIn(QThreadPool* pool, F f)
{
    QFuture<Detail::WorkerOutcome<R>> future = Detail::startOnWorker(pool, std::move(f));
    Detail::WorkerOutcome<R> out = co_await future;
    if (out.error)
        std::rethrow_exception(out.error);
    co_return std::move(*out.value);
}

// Short work on QtConcurrent's global pool.
template <typename F>
auto onWorker(F f)
{
    return onWorkerIn(QThreadPool::globalInstance(), std::move(f));
}

// Long work on longJobPool().
template <typename F>
auto onLongJobWorker(F f)
{
    return onWorkerIn(longJobPool(), std::move(f));
}

} // namespace Core
