/*
 * Awaits the task inside a wrapper coroutine whose by-value parameters keep task and context in
 * its own frame, and logs a std::exception's text.
 */
#include "core/async.h"

#include "core/log.h"

namespace Core {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task, QString context)
{
    QString failure;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isNull())
        Log::e(context, failure);
}

} // namespace

void runDetached(QCoro::Task<> task, QString context)
{
    guarded(std::move(task), std::move(context));
}

} // namespace Core
