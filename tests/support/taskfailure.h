#pragma once
// QCoro::waitFor never returns when the awaited task throws; these helpers turn a task's
// failure into a value that a test can check.
#include "core/errors.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace TestSupport {

template <typename T>
QCoro::Task<bool> captureFailure(QCoro::Task<T> task, std::exception_ptr* failure)
{
    try {
        co_await task;
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return *failure != nullptr;
}

// Runs the task to its end; the exception of type E it failed with, or nothing (it
// succeeded, or failed with another type).
template <typename E, typename T>
std::optional<E> waitForFailure(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if (!QCoro::waitFor(captureFailure(std::move(task), &failure)))
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Runs the task to its end; the text it failed with (a VellmoraError's message), or
// nothing when it succeeded.
template <typename T>
std::optional<QString> failureText(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    if (!QCoro::waitFor(captureFailure(std::move(task), &failure)))
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const Core::VellmoraError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

} // namespace TestSupport
