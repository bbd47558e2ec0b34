#pragma once
// Shared inputs of the protected chat tests: a small chat, and a writer of files with a
// valid MAC around any plain entry stream, for checking what the reader does past the MAC.
#include "pc/qvchat/qvchatformat.h"
#include "pc/qvchat/qvchatwriter.h"

#include "tests/support/testsupport.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <QList>
#include <QString>

namespace QvchatTestData {

inline constexpr int FAST_ITERATIONS = 1000;

Pc::Qvchat::QvchatChat chat();
// Messages 1..count, one minute apart, text "msg N".
QList<Pc::Qvchat::QvchatMessage> messages(int count);
Pc::Qvchat::QvchatSecrets fastSecrets();

QByteArray entry(const QByteArray& name, const QByteArray& content);
// A file whose MAC matches: preamble with the given header, encrypted plain stream, MAC.
QByteArray sealed(const QByteArray& plainStream, const QString& password, quint8 version = 1,
                  const QByteArray& header = {});

namespace Detail {
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done)
{
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done);
} // namespace Detail

// Runs a task to its end under the event loop, with a deadline, and gives its result or
// rethrows its exception.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = Detail::drive(std::move(task), &result, &error, &done);
    if (!TestSupport::waitUntil([&] { return done; }, std::chrono::seconds(60)))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
void runTask(QCoro::Task<void> task);

} // namespace QvchatTestData
