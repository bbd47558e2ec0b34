// The sender against LocalSend-style receivers whose user decides: an offer answered late,
// never, or after a PIN; a send given up tells the receiver by /cancel; the texts for what
// a peer cannot do (plain HTTP only, no notes).
#include "core/log.h"
#include "core/transfer/sendcancel.h"
#include "core/transfer/sender.h"
#include "core/translations.h"
#include "tests/support/plainlistener.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testphone.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace Core;
using namespace Core::Transfer;
using TestSupport::TestPhone;

namespace {

DeviceInfo pcInfo()
{
    DeviceInfo info;
    info.alias = u"PC di casa"_s;
    info.version = u"2.1"_s;
    info.fingerprint = QString(64, u'A');
    return info;
}

class SenderAcceptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::init();
        // The language is shared by the whole process and the tests compare exact texts, so it is
        // set before each one.
        Core::setLanguage(u"it"_s);
        // Short limits, so that a wait past them is quick to stage.
        m_limits.inactivity = 300ms;
        // The wait for acceptance has its own limit, far above the inactivity limit; the hint
        // comes first, after 50 ms.
        m_limits.acceptHint = 50ms;
        m_limits.acceptWait = 30s;
        m_sender.setLimitsForTests(m_limits);
    }
    // Puts Italian back after a test that switched to English.
    void TearDown() override { Core::setLanguage(u"it"_s); }

    // Each call rewrites the same lista.txt, so the name in the failure texts stays the same
    // whatever the size.
    QList<SendItem> oneFile(qint64 size = 1000)
    {
        const QString path = m_dir.filePath(u"lista.txt"_s);
        TestSupport::writeFile(path, QByteArray(size, 'x'));
        return {SendItem::fromPath(path)};
    }
    // Runs a send to the phone; the failure's text, or nothing when it went through.
    std::optional<QString> send(const QList<SendItem>& items, SendPrompts prompts = {}, SendCancel* cancel = nullptr,
                                Sender::Progress progress = {})
    {
        std::exception_ptr failure;
        // The 60 seconds only keep a stuck send from hanging the run. A timeout is recorded as a
        // failure here, and the nothing returned afterwards does not hide it.
        EXPECT_TRUE(TestSupport::endsWithin(m_sender.sendFiles(m_phone.target(), items, progress, cancel, prompts), 60s,
                                            &failure));
        return failure ? TestSupport::textOf(failure) : std::nullopt;
    }

    QTemporaryDir m_dir;
    Sender::Limits m_limits;
    Sender m_sender{pcInfo(), [](const DeviceInfo&) { return std::nullopt; }};
    TestPhone m_phone;
};

} // namespace

TEST_F(SenderAcceptTest, AnOfferAcceptedPastTheIdleLimitGetsItsFiles)
{
    // The receiver's user takes longer than the inactivity limit to accept.
    m_phone.prepareDelay = 1500ms;
    // Collects the on and off calls in order. The delay of 1500 ms is five times the inactivity
    // limit but well within the 30 s for accepting.
    QList<bool> waiting;
    SendPrompts prompts;
    prompts.onWaitingForAccept = [&](bool on) { waiting.append(on); };

    EXPECT_EQ(send(oneFile(), prompts), std::nullopt);
    ASSERT_EQ(m_phone.uploads.size(), 1);
    EXPECT_EQ(m_phone.uploads.first().body.size(), 1000);
    // The hint went on once and off once: it is withdrawn when the answer comes, not left
    // standing.
    EXPECT_EQ(waiting, (QList<bool>{true, false}));
    EXPECT_TRUE(m_phone.cancels.isEmpty());
}

TEST_F(SenderAcceptTest, AnOfferNobodyAcceptsEndsWithItsTextAndACancel)
{
    // Still above the 300 ms of inactivity, so the text below shows which of the two limits ended
    // the send.
    m_limits.acceptWait = 800ms;
    m_sender.setLimitsForTests(m_limits);
    m_phone.holdPrepares = true;

    EXPECT_EQ(
        send(oneFile()),
        u"Su Telefono di prova nessuno ha accettato l'invio in tempo. Riprova quando qualcuno è pronto ad accettarlo."_s);
    // No session yet: the cancel names none, as the receiver still shows the offer.
    EXPECT_EQ(m_phone.cancels, (QList<std::optional<QString>>{std::nullopt}));
    // No file may leave before the offer is accepted.
    EXPECT_TRUE(m_phone.uploads.isEmpty());
}

TEST_F(SenderAcceptTest, EveryGivenUpSendCallsCancel)
{
    // The first two cases are ended by the user and share a text; the third is ended by the
    // receiver's 409. A sessionId is expected only where the offer had been answered.
    const struct {
        const char* name;
        bool holdOffer;   // the user cancels while the offer waits
        bool holdUpload;  // ... or while the file goes
        int uploadStatus; // ... or the receiver refuses the file
        QString expected;
        std::optional<QString> cancelled; // the sessionId of the /cancel
    } cases[] = {
        {"cancelled while waiting", true, false, 200, u"Invio annullato."_s, std::nullopt},
        {"cancelled during the upload", false, true, 200, u"Invio annullato."_s, u"s1"_s},
        {"upload refused", false, false, 409, u"\"lista.txt\" non è stato accettato (codice 409). Riprova."_s, u"s1"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new phone for each case, so its list of cancels holds nothing from the case before.
        TestPhone phone;
        phone.holdPrepares = c.holdOffer;
        phone.holdUploads = c.holdUpload;
        // "f0" is the id the sender gives to the first file; the refusal is set for that id.
        if (c.uploadStatus != 200)
            phone.uploadStatus.insert(u"f0"_s, c.uploadStatus);
        SendCancel cancel;
        SendPrompts prompts;
        // Cancelling from the hint makes sure that the offer is already out and waiting for its
        // answer.
        prompts.onWaitingForAccept = [&](bool on) {
            if (on && c.holdOffer)
                cancel.cancel();
        };
        // Progress is reported once the file is on its way, and the phone holds the upload, so the
        // cancel falls in the middle of it.
        const auto progress = [&](qint64, qint64, const QString&) {
            if (c.holdUpload)
                cancel.cancel();
        };
        std::exception_ptr failure;
        ASSERT_TRUE(
            TestSupport::endsWithin(m_sender.sendFiles(phone.target(), oneFile(300'000), progress, &cancel, prompts),
                                    60s, &failure));
        // Whoever ended the send, the caller learns of it as a failure with its text.
        EXPECT_EQ(TestSupport::textOf(failure), c.expected);
        // After the user's cancel the notice goes on its own.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !phone.cancels.isEmpty(); }, 30s));
        // Exactly one cancel: without a session while the offer waited, with "s1" once the phone
        // had opened one.
        EXPECT_EQ(phone.cancels, (QList<std::optional<QString>>{c.cancelled}));
    }
}

TEST_F(SenderAcceptTest, APinIsAskedSentAndAWrongOneSaidSo)
{
    m_phone.pin = u"4321"_s;
    QList<bool> asked; // wrongBefore of each question
    // Taken in order, one for each question. A third question would find the list empty.
    QStringList answers{u"1111"_s, u"4321"_s};
    SendPrompts prompts;
    // The alias is taken by value because a coroutine can outlive the caller's string.
    prompts.askPin = [&](QString alias, bool wrongBefore) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(alias, u"Telefono di prova"_s);
        asked.append(wrongBefore);
        co_return answers.takeFirst();
    };

    EXPECT_EQ(send(oneFile(), prompts), std::nullopt);
    // The first question follows an offer without a PIN, so nothing was wrong yet; the second
    // follows "1111".
    EXPECT_EQ(asked, (QList<bool>{false, true}));
    // Three offers for two questions: the first goes out without a PIN, and the user is asked only
    // after the phone demands one.
    EXPECT_EQ(m_phone.pinsGiven, (QList<std::optional<QString>>{std::nullopt, u"1111"_s, u"4321"_s}));
    EXPECT_EQ(m_phone.uploads.size(), 1);
}

TEST_F(SenderAcceptTest, PinEndings)
{
    // Makes an askPin that gives the same answer however often it is asked; nullopt means the user
    // declined.
    const auto always = [](std::optional<QString> pin) {
        return [pin](QString, bool) -> QCoro::Task<std::optional<QString>> { co_return pin; };
    };
    const struct {
        const char* name;
        SendPrompts::PinAsk ask;
        QString expected;
    } cases[] = {
        {"too many wrong PINs", always(u"0000"_s),
         u"Telefono di prova non accetta altri tentativi con il PIN per ora. Aspetta qualche minuto e riprova."_s},
        {"the user gives up", always(std::nullopt), u"Invio annullato."_s},
        {"nobody to ask", {}, u"Telefono di prova chiede un PIN per ricevere i file."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPhone phone;
        phone.pin = u"4321"_s;
        // With two attempts, repeating "0000" soon uses them up, and the send must end with the
        // phone's refusal instead of asking on.
        phone.pinAttempts = 2;
        SendPrompts prompts;
        // Empty in the last case: the sender then has to fail with a text of its own, as there is
        // nothing to call.
        prompts.askPin = c.ask;
        std::exception_ptr failure;
        ASSERT_TRUE(TestSupport::endsWithin(m_sender.sendFiles(phone.target(), oneFile(), {}, nullptr, prompts), 60s,
                                            &failure));
        EXPECT_EQ(TestSupport::textOf(failure), c.expected);
        EXPECT_TRUE(phone.uploads.isEmpty());
        // Every offer was answered: there is nothing to cancel.
        EXPECT_TRUE(phone.cancels.isEmpty());
    }
}

TEST_F(SenderAcceptTest, WhatAPeerCannotDoIsSaidInTheUsersLanguage)
{
    TestSupport::PlainListener plain;
    // The phone's details under the name Laptop, with the port of a listener that speaks plain
    // HTTP, so the encrypted connection cannot be made.
    DeviceInfo plainPeer = m_phone.target(u"Laptop"_s);
    plainPeer.port = plain.port();
    // A peer without the notes route answers 404, which must become a text about notes and not a
    // bare code.
    m_phone.noteStatus = 404;
    m_phone.prepareErrorBody = {};
    const QString plainText =
        u"Laptop accepts only unencrypted transfers, which Vellmora+ does not make. Turn encryption on on the other device (in LocalSend: Settings, Encryption) and try again."_s;

    // Switched after the sender was built, so the texts must be made in the language in force when
    // the send fails.
    Core::setLanguage(u"en"_s);
    EXPECT_EQ(TestSupport::failureText(m_sender.sendFiles(plainPeer, oneFile(), {})), plainText);
    // Notes and files give the same text here, since both fail at the connection, before the kind
    // of content matters.
    EXPECT_EQ(TestSupport::failureText(m_sender.sendNote(plainPeer, u"ciao"_s)), plainText);
    EXPECT_EQ(TestSupport::failureText(m_sender.sendNote(m_phone.target(), u"ciao"_s)),
              u"Telefono di prova does not take notes: send the text as a file."_s);
    // 403 has a sentence of its own, while 500 gets the general one with the code filled in.
    for (const auto& [status, expected] : {std::pair{403, u"The other device can't receive files right now."_s},
                                           std::pair{500, u"The transfer was refused (code 500). Try again."_s}}) {
        m_phone.prepareStatus = status;
        EXPECT_EQ(TestSupport::failureText(m_sender.sendFiles(m_phone.target(), oneFile(), {})), expected);
    }
    // The sends above failed at the connection or at the offer, so the phone got no file.
    EXPECT_TRUE(m_phone.uploads.isEmpty());
}
