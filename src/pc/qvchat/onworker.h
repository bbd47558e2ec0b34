#pragma once
// Runs a blocking function on a QtConcurrent worker and hands its result, or its
// exception exactly as thrown, back to the awaiting coroutine (QtConcurrent itself
// would wrap foreign exceptions in QUnhandledException).
#include <QCoro/QCoroFuture>
#include <QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>

namespace Pc::Qvchat {

template <typename F>
auto onWorker(F f) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        std::exception_ptr error = co_await QtConcurrent::run([f = std::move(f)]() -> std::exception_ptr {
            try {
                f();
                return {};
            } catch (...) {
                return std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    } else {
        struct Outcome {
            std::optional<R> value;
            std::exception_ptr error;
        };
        Outcome out = co_await QtConcurrent::run([f = std::move(f)]() -> Outcome {
            try {
                return {f(), {}};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        });
        if (out.error)
            std::rethrow_exception(out.error);
        co_return std::move(*out.value);
    }
}

} // namespace Pc::Qvchat
