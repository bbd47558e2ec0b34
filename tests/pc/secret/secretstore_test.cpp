#include "pc/secret/secretstore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Secret::SecretStore;

namespace {

constexpr auto LIMIT = std::chrono::seconds(60);

// Runs a store call to its end within LIMIT; none when it did not end.
template <typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    std::optional<T> result;
    struct Runner {
        static QCoro::Task<> run(QCoro::Task<T> t, std::optional<T>* out) { *out = co_await std::move(t); }
    };
    auto running = Runner::run(std::move(task), &result);
    TestSupport::waitUntil([&result] { return result.has_value(); }, LIMIT);
    return result;
}

const QString KEY = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;

} // namespace

#ifdef Q_OS_WIN
// The stored value is the Base64 text of the data protected for the current user, the form
// the settings of earlier versions hold.
TEST(SecretStore, WindowsDataProtectionRoundTripThroughBase64)
{
    auto store = SecretStore::system();
    const auto stored = await(store->protect(KEY));
    ASSERT_TRUE(stored && *stored);
    EXPECT_FALSE(QByteArray::fromBase64(stored->value().toLatin1()).isEmpty());
    EXPECT_FALSE(stored->value().contains(KEY));
    const auto back = await(store->unprotect(**stored));
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, KEY);
    const auto broken = await(store->unprotect(u"not base64!"_s));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(*broken);
}
#else
// Without a secret service (a server, CI) the key is not remembered, quickly, and the log says why.
TEST(SecretStore, WithoutSecretServiceNothingIsRememberedAndTheLogSaysWhy)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellmora-test-bus");
    qunsetenv("DISPLAY");
    auto store = SecretStore::system(LIMIT / 2);
    const qint64 mark = TestSupport::logLength();
    const auto stored = await(store->protect(KEY));
    ASSERT_TRUE(stored) << "the store did not answer";
    EXPECT_FALSE(*stored);
    EXPECT_TRUE(TestSupport::logContains(QString::fromLatin1(SecretStore::FAILURE_LOG), mark));
    // The viewer says so on its key form before any key is typed.
    const auto available = await(store->available());
    ASSERT_TRUE(available) << "the store did not answer";
    EXPECT_FALSE(*available);
}

// A value protected on Windows (Base64) or garbage is not a keyring entry: nothing, no secret
// service asked.
TEST(SecretStore, ForeignValuesAreNotRead)
{
    auto store = SecretStore::system(LIMIT / 2);
    for (const QString& stored : {u"AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAA"_s, u""_s, u"secret-service:"_s}) {
        const auto back = await(store->unprotect(stored));
        ASSERT_TRUE(back) << stored.toStdString();
        EXPECT_FALSE(*back) << stored.toStdString();
    }
}
#endif

#ifndef Q_OS_WIN
// Where a secret service answers (a desktop session), the key goes there and the stored value
// only names the entry; elsewhere (CI) there is nothing to check.
TEST(SecretStore, RoundTripThroughTheSecretServiceWhereOneAnswers)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus";
    auto store = SecretStore::system(LIMIT / 2);
    const auto stored = await(store->protect(KEY));
    ASSERT_TRUE(stored) << "the store did not answer";
    if (!*stored)
        GTEST_SKIP() << "no secret service";
    EXPECT_FALSE(stored->value().contains(KEY));
    const auto back = await(store->unprotect(**stored));
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, KEY);
    struct Forget {
        static QCoro::Task<> run(SecretStore* s, QString value, bool* done)
        {
            QCoro::Task<void> task = s->forget(value);
            co_await std::move(task);
            *done = true;
        }
    };
    bool forgotten = false;
    auto running = Forget::run(store.get(), **stored, &forgotten);
    ASSERT_TRUE(TestSupport::waitUntil([&forgotten] { return forgotten; }, LIMIT));
    const auto gone = await(store->unprotect(**stored));
    ASSERT_TRUE(gone);
    EXPECT_FALSE(*gone);
}
#endif
