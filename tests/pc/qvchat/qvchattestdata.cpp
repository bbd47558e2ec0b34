/*
 * Supplies fixed chats, messages and secrets to the protected chat tests, and assembles chat files
 * by hand. The salt and nonce that fastSecrets() hands to the writer are also the ones sealed()
 * encrypts with. runTask() waits for a coroutine and passes its exception on to the test.
 */
#include "tests/pc/qvchat/qvchattestdata.h"

#include "pc/qvchat/qvchatcrypto.h"

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;

namespace QvchatTestData {

namespace {
const QByteArray SALT = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray NONCE = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
} // namespace

QvchatChat chat()
{
    return {42, u"390612345678@s.whatsapp.net"_s, u"Zia Rosa"_s, std::nullopt, 3, false};
}

// Even ids are the user's own messages. Message 1 is dated 09:08:00.123, one minute after the
// start.
QList<QvchatMessage> messages(int count)
{
    QList<QvchatMessage> out;
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 7, 0, 123));
    for (int i = 1; i <= count; ++i)
        out.append(
            {i, i % 2 == 0, start.addSecs(60 * i), u"msg "_s + QString::number(i), 0, std::nullopt, std::nullopt});
    return out;
}

QvchatSecrets fastSecrets()
{
    return {SALT, NONCE, FAST_ITERATIONS, QDateTime(QDate(2024, 3, 6), QTime(10, 0))};
}

QByteArray entry(const QByteArray& name, const QByteArray& content)
{
    return u32(static_cast<quint32>(name.size())) + name + u64(static_cast<quint64>(content.size())) + content;
}

// The keys come from SALT and FAST_ITERATIONS even when the caller's header names other values.
QByteArray sealed(const QByteArray& plainStream, const QString& password, quint8 version, const QByteArray& header)
{
    const QByteArray h = header.isEmpty() ? headerJson(SALT, NONCE, FAST_ITERATIONS) : header;
    const QvchatKeys keys = deriveKeys(password.toUtf8(), SALT, FAST_ITERATIONS);
    QByteArray file = QByteArray("QVCHAT") + char(version) + u32(static_cast<quint32>(h.size())) + h;
    AesCtr cipher(keys.encryption, NONCE);
    file += cipher.apply(plainStream);
    HmacSha256 mac(keys.mac);
    // The MAC covers all that precedes it: preamble, header and ciphertext.
    mac.add(file);
    return file + mac.result();
}

namespace Detail {
// Sets done after a failure too, so that the waiting loop ends at once instead of running to its
// deadline.
QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace Detail

void runTask(QCoro::Task<void> task)
{
    std::exception_ptr error;
    bool done = false;
    auto driver = Detail::driveVoid(std::move(task), &error, &done);
    if (!TestSupport::waitUntil([&] { return done; }, std::chrono::seconds(60)))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
}

} // namespace QvchatTestData
