#include "core/transfer/replywait.h"

#include <QCoroNetworkReply>
#include <QTimer>

#include <coroutine>

namespace Core::Transfer {
namespace {

// Resumes the coroutine from the event loop of the current thread.
struct NextEventLoopTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> replyFinished(QNetworkReply* reply)
{
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    co_await NextEventLoopTurn{};
}

} // namespace Core::Transfer
