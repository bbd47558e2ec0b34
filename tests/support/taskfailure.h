#pragma once
// QCoro::waitFor never returns when the awaited task throws; these helpers turn a task's
// failure into a value that a test can check.
#include "core/errors.h"

#include "tests/support/testsupport.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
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

// The text of a failure (a VellmoraError's message), or nothing when there was none.
inline std::optional<QString> textOf(const std::exception_ptr& failure)
{
    if (!failure)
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

// Runs the task to its end; the text it failed with, or nothing when it succeeded.
template <typename T>
std::optional<QString> failureText(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    QCoro::waitFor(captureFailure(std::move(task), &failure));
    return textOf(failure);
}

struct TaskEnd {
    bool ended = false;
    std::exception_ptr failure;
};

template <typename T>
QCoro::Task<> markEnd(QCoro::Task<T> task, std::shared_ptr<TaskEnd> end)
{
    try {
        co_await task;
    } catch (...) {
        end->failure = std::current_exception();
    }
    end->ended = true;
}

// Runs the task until it ends or the deadline passes; true when it ended, with its failure
// (if any) in `failure`. A task still running at the deadline runs on: the test has failed.
template <typename T>
bool endsWithin(QCoro::Task<T> task, std::chrono::milliseconds deadline, std::exception_ptr* failure = nullptr)
{
    auto end = std::make_shared<TaskEnd>();
    QCoro::Task<> watched = markEnd(std::move(task), end);
    if (!waitUntil([&end] { return end->ended; }, deadline))
        return false;
    if (failure)
        *failure = end->failure;
    return true;
}

template <typename T>
struct TaskResult {
    bool ended = false;
    std::optional<T> value;
};

template <typename T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::shared_ptr<TaskResult<T>> result)
{
    try {
        result->value = co_await task;
    } catch (...) {}
    result->ended = true;
}

// The task's result when it ends within the deadline without failing, else nothing.
template <typename T>
std::optional<T> resultWithin(QCoro::Task<T> task, std::chrono::milliseconds deadline)
{
    auto result = std::make_shared<TaskResult<T>>();
    QCoro::Task<> watched = keepResult(std::move(task), result);
    if (!waitUntil([&result] { return result->ended; }, deadline))
        return std::nullopt;
    return result->value;
}

} // namespace TestSupport
