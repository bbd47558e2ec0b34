/*
 * Tests how a phone is paired with the PC through a one-time code, and what the stored pairing
 * then allows. Fixture gives Pairing a list in memory and a slow, optionally failing save; a test
 * sends a request through pair() or onPair() and compares the answer, the list, the signals and
 * the current code. A refusal comes back in two forms: an empty optional for a wrong code, and an
 * exception for a malformed descriptor, an unproven fingerprint or a failed save.
 */
#include "core/transfer/pairing.h"

#include "core/errors.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testsupport.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace Core;
using namespace Core::Transfer;

namespace {

// The letters matter as well as the length: a later case lowers PHONE_FP to 'b' and expects the
// upper-case form to be stored, which digits could not show.
const QString PC_FP = QString(64, u'A');
const QString PHONE_FP = QString(64, u'B');
const QString OTHER_FP = QString(64, u'C');

DeviceInfo deviceInfo(const QString& alias, const QString& fingerprint, const QString& type = u"mobile"_s)
{
    DeviceInfo info;
    info.alias = alias;
    info.fingerprint = fingerprint;
    info.deviceType = type;
    return info;
}

// A settings record reduced to what pairing touches: the list in memory and a save that
// takes a while (it waits on the event loop like the real file write) and keeps what it wrote.
struct Fixture {
    // The live list, which Pairing changes through the reference its callback returns. `saved` is
    // only a copy made by the last successful save, so comparing the two shows whether a change
    // was written.
    QList<Records::PairedDevice> phones;
    QList<Records::PairedDevice> saved;
    int saves = 0;
    bool failSave = false;
    int saveError = ENOSPC; // the system's code of a failed save
    // Declared last because its callbacks use the members above: they are built before it and
    // destroyed after it.
    Pairing pairing{deviceInfo(u"PC di casa"_s, PC_FP, u"desktop"_s),
                    [this]() -> QList<Records::PairedDevice>& { return phones; }, [this]() { return save(); }};

    QCoro::Task<void> save()
    {
        // Counted before the wait, so a save that is still running or later fails is counted too.
        ++saves;
        // Suspending here lets a second request run while the first is still saving, which the
        // overlap test depends on.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        if (failSave)
            throw FileSystemError(u"disco pieno"_s, u"/dati/settings.json"_s, saveError);
        // Copied after the wait, so it holds the list as it is when the save ends, not when it
        // began.
        saved = phones;
    }

    Json request(const QString& code, const DeviceInfo& phone) const
    {
        return Json{{"code", toStd(code)}, {"info", phone.toJson()}};
    }

    // A phone that shows its own certificate, as the phone program does.
    std::optional<Json> pair(const QString& code, const DeviceInfo& phone, const QString& peer = u"192.168.1.50"_s)
    {
        // Runs the event loop until the coroutine finishes. The fingerprint is passed twice, in
        // the body and as the certificate's, so the two agree.
        return QCoro::waitFor(pairing.onPair(request(code, phone), peer, phone.fingerprint));
    }
};

} // namespace

TEST(Pairing, RightCodeStoresThePhoneAndSpendsTheCode)
{
    Fixture f;
    QSignalSpy codeChanged(&f.pairing, &Pairing::codeChanged);
    QSignalSpy paired(&f.pairing, &Pairing::paired);
    const QString code = f.pairing.code();
    EXPECT_EQ(code.size(), 16);
    // The link is compared again after pairing: it has to change along with the code, or it would
    // go on offering a spent one.
    const QString uriBefore = f.pairing.pairLink({u"192.168.1.20"_s}).toUri();

    const auto answer = f.pair(code, deviceInfo(u"Telefono di Anna"_s, PHONE_FP));
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(f.saved.size(), 1);
    const Records::PairedDevice& stored = f.saved.first();
    EXPECT_EQ(stored.fingerprint, PHONE_FP);
    EXPECT_EQ(stored.alias, u"Telefono di Anna"_s);
    EXPECT_EQ(stored.token.size(), 48);
    EXPECT_EQ(stored.ips, QStringList{u"192.168.1.50"_s});
    EXPECT_EQ(fromStd((*answer)["token"].get<std::string>()), stored.token);
    EXPECT_EQ((*answer)["info"], deviceInfo(u"PC di casa"_s, PC_FP, u"desktop"_s).toJson());

    EXPECT_NE(f.pairing.code(), code);
    EXPECT_EQ(codeChanged.count(), 1);
    EXPECT_EQ(paired.count(), 1);
    EXPECT_NE(f.pairing.pairLink({u"192.168.1.20"_s}).toUri(), uriBefore);

    // The same request again is refused and changes nothing.
    EXPECT_FALSE(f.pair(code, deviceInfo(u"Telefono di Anna"_s, PHONE_FP)).has_value());
    // Still one save: the refused repeat never reached save().
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.phones.size(), 1);
}

TEST(Pairing, WrongOrMissingCodesAreRefused)
{
    Fixture f;
    const QString code = f.pairing.code();
    // If the code has only digits, upper-casing leaves it unchanged and the row would send the
    // right code; "x" then takes its place so that the row still tests a wrong one.
    const struct {
        const char* name;
        Json body;
    } cases[] = {
        {"other code", f.request(u"0000000000000000"_s, deviceInfo(u"x"_s, PHONE_FP))},
        {"code in upper case",
         f.request(code.toUpper() == code ? u"x"_s : code.toUpper(), deviceInfo(u"x"_s, PHONE_FP))},
        {"code with a blank", f.request(code + u" "_s, deviceInfo(u"x"_s, PHONE_FP))},
        {"no code", Json{{"info", deviceInfo(u"x"_s, PHONE_FP).toJson()}}},
        {"code as a number", Json{{"code", 5}, {"info", deviceInfo(u"x"_s, PHONE_FP).toJson()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(QCoro::waitFor(f.pairing.onPair(c.body, u"10.0.0.9"_s)).has_value());
    }
    EXPECT_TRUE(f.phones.isEmpty());
    EXPECT_EQ(f.pairing.code(), code);
}

TEST(Pairing, MalformedDescriptorStoresNothingAndKeepsTheCode)
{
    Fixture f;
    const QString code = f.pairing.code();
    // Both bodies carry the right code, one without a descriptor and one whose alias is a number.
    // The code must survive them, so the descriptor has to be read before the code is spent.
    for (const Json& body : {Json{{"code", toStd(code)}}, Json{{"code", toStd(code)}, {"info", {{"alias", 7}}}}}) {
        EXPECT_TRUE(TestSupport::waitForFailure<VellmoraError>(f.pairing.onPair(body, u"10.0.0.9"_s)).has_value());
    }
    EXPECT_TRUE(f.phones.isEmpty());
    EXPECT_EQ(f.pairing.code(), code);
}

TEST(Pairing, PairingAgainReplacesTheEntryAndItsTokenAndSaysSo)
{
    Fixture f;
    const DeviceInfo phone = deviceInfo(u"Telefono"_s, PHONE_FP);
    const DeviceInfo other = deviceInfo(u"Altro"_s, OTHER_FP);
    QSignalSpy pairedAgain(&f.pairing, &Pairing::pairedAgain);
    QSignalSpy paired(&f.pairing, &Pairing::paired);
    // An unrelated phone is paired first, to show that replacing the other entry leaves this one
    // and its token alone.
    ASSERT_TRUE(f.pair(f.pairing.code(), other).has_value());
    const auto first = f.pair(f.pairing.code(), phone);
    EXPECT_EQ(pairedAgain.count(), 0);
    // Taken just before the second pairing, so that the search of the log covers only what that
    // pairing writes.
    const qint64 mark = TestSupport::logLength();
    const auto second = f.pair(f.pairing.code(), deviceInfo(u"Telefono nuovo"_s, PHONE_FP), u"192.168.1.77"_s);
    ASSERT_TRUE(first && second);
    // The stored name, and so the phone's folder, stays; the owner is told.
    ASSERT_EQ(pairedAgain.count(), 1);
    EXPECT_EQ(pairedAgain.first().first().value<DeviceInfo>().alias, u"Telefono"_s);
    EXPECT_EQ(paired.last().first().value<DeviceInfo>().alias, u"Telefono"_s);
    EXPECT_TRUE(TestSupport::logContains(
        u"[ERRORE] Il telefono Telefono si è abbinato di nuovo da 192.168.1.77: l'abbinamento precedente non vale più"_s,
        mark));
    const QString oldToken = fromStd((*first)["token"].get<std::string>());
    const QString newToken = fromStd((*second)["token"].get<std::string>());
    EXPECT_NE(oldToken, newToken);

    ASSERT_EQ(f.saved.size(), 2);
    EXPECT_EQ(f.saved[0].fingerprint, OTHER_FP);
    EXPECT_EQ(f.saved[1].alias, u"Telefono"_s);
    EXPECT_EQ(f.saved[1].ips, QStringList{u"192.168.1.77"_s});
    EXPECT_EQ(f.pairing.tokenFor(phone), newToken);

    const QString otherToken = *f.pairing.tokenFor(other);
    // A token counts only together with the fingerprint it was issued to, so a valid token of
    // another phone fails. The suffix row catches a comparison that stops at the shorter string,
    // and the last two kinds of absence, no token and an empty one, must both be refused.
    const struct {
        const char* name;
        DeviceInfo info;
        std::optional<QString> token;
        bool expected;
    } cases[] = {
        {"new token", phone, newToken, true},
        {"old token", phone, oldToken, false},
        {"token of another phone", phone, otherToken, false},
        {"other phone with its own", other, otherToken, true},
        {"no token", phone, std::nullopt, false},
        {"empty token", phone, QString(), false},
        {"token with a suffix", phone, newToken + u"0"_s, false},
        {"unpaired fingerprint", deviceInfo(u"x"_s, QString(64, u'D')), newToken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.pairing.authorize(c.info, c.token), c.expected);
    }
    EXPECT_FALSE(f.pairing.tokenFor(deviceInfo(u"x"_s, QString(64, u'D'))).has_value());
}

TEST(Pairing, PhonesWhoseNamesMakeOneFolderGetNamesOfTheirOwn)
{
    Fixture f;
    QSignalSpy paired(&f.pairing, &Pairing::paired);
    // The rows share one Fixture and build on each other, so their order matters. Names clash when
    // they would make the same folder: "galaxy a52" gets (4) because the plain name, (2) and (3)
    // are taken regardless of case. "Galaxy A52." gets only (2), since with a number behind it the
    // dot is no longer trailing and "Galaxy A52. (2)" is still free.
    const struct {
        const char* name;
        QString alias;
        QString stored;
    } cases[] = {
        {"first of its name", u"Galaxy A52"_s, u"Galaxy A52"_s},
        {"same name", u"Galaxy A52"_s, u"Galaxy A52 (2)"_s},
        {"same name again", u"Galaxy A52"_s, u"Galaxy A52 (3)"_s},
        {"same folder by case", u"galaxy a52"_s, u"galaxy a52 (4)"_s},
        {"same folder by a trailing dot", u"Galaxy A52."_s, u"Galaxy A52. (2)"_s},
        {"same folder by a forbidden character", u"Pixel:7"_s, u"Pixel:7"_s},
        {"Pixel_7 makes the folder of Pixel:7", u"Pixel_7"_s, u"Pixel_7 (2)"_s},
        {"a name that looks numbered", u"Galaxy A52 (2)"_s, u"Galaxy A52 (2) (2)"_s},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row a phone of its own: n = 3 makes 63 times 'E' followed by "3". A repeated
        // fingerprint would count as pairing again and keep the old name.
        const QString fingerprint = QString::number(++n).rightJustified(64, u'E');
        ASSERT_TRUE(f.pair(f.pairing.code(), deviceInfo(c.alias, fingerprint)).has_value());
        EXPECT_EQ(f.saved.last().alias, c.stored);
        EXPECT_EQ(paired.last().first().value<DeviceInfo>().alias, c.stored) << "the pairing message names it";
    }
    // A phone paired again keeps the name it has, whatever it is called now.
    ASSERT_TRUE(
        f.pair(f.pairing.code(), deviceInfo(u"Galaxy A52"_s, QString::number(3).rightJustified(64, u'E'))).has_value());
    // Fingerprint number 3 belongs to the third row, which was stored under this name; the request
    // itself said "Galaxy A52".
    EXPECT_EQ(f.saved.last().alias, u"Galaxy A52 (3)"_s);
    // One entry for each row: pairing the third phone again added none.
    EXPECT_EQ(f.saved.size(), qsizetype(std::size(cases)));
}

TEST(Pairing, OverlappingRequestsWithOneCodePairOnePhone)
{
    Fixture f;
    const QString code = f.pairing.code();
    // Both start before the first save completes; the second finds the code spent.
    auto first = f.pairing.onPair(f.request(code, deviceInfo(u"Primo"_s, PHONE_FP)), u"192.168.1.2"_s, PHONE_FP);
    auto second = f.pairing.onPair(f.request(code, deviceInfo(u"Secondo"_s, OTHER_FP)), u"192.168.1.3"_s, OTHER_FP);
    // Waiting for the second request first does not change the winner, because the first took the
    // code before it suspended in save().
    EXPECT_FALSE(QCoro::waitFor(second).has_value());
    EXPECT_TRUE(QCoro::waitFor(first).has_value());
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_EQ(f.saved.first().alias, u"Primo"_s);
    EXPECT_EQ(f.saves, 1);
}

TEST(Pairing, FailedSaveFailsTheRequestWithTheCodeSpent)
{
    // The phone gets no token, so the PC keeps no pairing: the phone pairs again once the
    // disk is mended, and is told which disk and why.
    const struct {
        int error;
        int status;
        const char* says;
    } cases[] = {{ENOSPC, 507, "pieno (/dati)"}, {EIO, 503, "in /dati (disco pieno)"}};
    // A full disk (ENOSPC) must give 507 and another write error (EIO) 503. Both messages name
    // /dati, the folder of the file in the exception; the EIO one also repeats the reason, "disco
    // pieno".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Fixture f;
        f.failSave = true;
        f.saveError = c.error;
        QSignalSpy paired(&f.pairing, &Pairing::paired);
        const QString code = f.pairing.code();
        const auto failure = TestSupport::waitForFailure<UserError>(
            f.pairing.onPair(f.request(code, deviceInfo(u"Telefono"_s, PHONE_FP)), u"192.168.1.50"_s));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->status(), c.status);
        EXPECT_TRUE(failure->message().contains(QString::fromUtf8(c.says))) << failure->message().toStdString();
        // The phone must be gone from the live list too; otherwise it would count as paired until
        // the program ends, although nothing was written.
        EXPECT_TRUE(f.phones.isEmpty());
        EXPECT_NE(f.pairing.code(), code);
        EXPECT_EQ(paired.count(), 0);
    }
}

TEST(Pairing, AFingerprintIsPairedOnlyByProofOfItsCertificate)
{
    const QString attacker = QString(64, u'F');
    // A certificate, when presented, must match the claimed fingerprint, and an empty claim takes
    // the certificate's. Without a certificate only a fingerprint not yet paired is accepted, as
    // in the last row; one already paired needs its certificate, or the existing pairing could be
    // replaced by anyone holding the code.
    const struct {
        const char* name;
        QString claimed;     // in the body
        QString certificate; // presented in the handshake; empty: none
        bool paired;         // else refused with 403 and nothing changes
        QString stored;      // the fingerprint stored when paired
    } cases[] = {
        {"the paired phone's fingerprint without a certificate", PHONE_FP, {}, false, {}},
        {"the paired phone's fingerprint with another certificate", PHONE_FP, attacker, false, {}},
        {"a new fingerprint with another certificate", OTHER_FP, attacker, false, {}},
        {"the paired phone with its own certificate", PHONE_FP, PHONE_FP, true, PHONE_FP},
        {"its certificate, the fingerprint in lower case", PHONE_FP.toLower(), PHONE_FP, true, PHONE_FP},
        {"its certificate, no fingerprint in the body", {}, attacker, true, attacker},
        {"a new phone without a certificate", OTHER_FP, {}, true, OTHER_FP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Every row starts with PHONE_FP already paired, in a Fixture of its own, so that one
        // row's pairing cannot affect the next.
        ASSERT_TRUE(f.pair(f.pairing.code(), deviceInfo(u"Telefono"_s, PHONE_FP)).has_value());
        const QString phoneToken = *f.pairing.tokenFor(deviceInfo(u"Telefono"_s, PHONE_FP));
        const QString code = f.pairing.code();
        auto task = f.pairing.onPair(f.request(code, deviceInfo(u"Intruso"_s, c.claimed)), u"10.0.0.66"_s,
                                     c.certificate);
        if (!c.paired) {
            // The code is right here, so the refusal is a UserError with status 403 and not the
            // empty optional of a wrong code.
            const auto refused = TestSupport::waitForFailure<UserError>(std::move(task));
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(refused->status(), 403);
            EXPECT_EQ(f.phones.size(), 1);
            EXPECT_EQ(f.pairing.tokenFor(deviceInfo(u"Telefono"_s, PHONE_FP)), phoneToken)
                << "the phone keeps its access";
            EXPECT_EQ(f.pairing.code(), code) << "the code stays for the phone it was shown to";
            continue;
        }
        const auto answer = QCoro::waitFor(std::move(task));
        ASSERT_TRUE(answer.has_value());
        // Compares the stored form, not the claimed one: the lower-case claim ends up as PHONE_FP
        // in upper case.
        EXPECT_EQ(f.saved.last().fingerprint, c.stored);
    }
}
