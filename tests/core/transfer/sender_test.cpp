/*
 * Runs a real Sender against a TestPhone on the loopback address and compares both ends: the
 * requests the phone recorded, and the progress, exceptions and log lines on the sending side. The
 * fixture owns the token, the sender, the phone and a folder for the files to send. A test first
 * sets how the phone will answer or shortens the sender's limits, then runs the coroutine to its
 * end, and only then reads the records and the log. Other servers stand in for peers that refuse,
 * stay mute or speak no TLS.
 */
#include "core/transfer/sender.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/transfer/sendexception.h"
#include "tests/support/plainlistener.h"
#include "tests/support/silenttlsserver.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testidentity.h"
#include "tests/support/testphone.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace Core;
using namespace Core::Transfer;
using TestSupport::TestPhone;

namespace {

const QString TOKEN = QString(48, u'7');

// Feeds both the Sender under test and the expected JSON, so the descriptor checks compare against
// the same values and follow a change made here.
DeviceInfo pcInfo()
{
    DeviceInfo info;
    info.alias = u"PC di casa"_s;
    info.version = u"2.1"_s;
    info.deviceModel = u"Linux"_s;
    info.fingerprint = QString(64, u'A');
    return info;
}

// The flush comes first, so that lines still waiting to be written are in the file when it is
// read.
QString logText()
{
    Log::flush();
    return QString::fromUtf8(TestSupport::readFile(Log::filePath()));
}

// One call of the progress callback; a list of these keeps the calls in order.
struct Progress {
    qint64 sent;
    qint64 total;
    QString name;
};

class SenderTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so the sender and the phone already exist when
    // the log is opened.
    void SetUp() override { Log::init(); }

    // Byte i is 'a' + i % 26, so offset 27 holds 'b'. A block that is lost or out of place then
    // shows up when bodies are compared, which a file of equal bytes would hide. The buffer may
    // start uninitialized because the loop fills it completely.
    QString makeFile(const QString& name, qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        const QString path = m_dir.filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }

    // Sends without a progress callback and hands back the failure of type E. The result is
    // optional, so a test must assert has_value() before it reads the message. E is named only
    // where the failure is not a SendException, as for a file that cannot be read.
    template <typename E = SendException>
    std::optional<E> sendFilesFails(const DeviceInfo& target, const QList<SendItem>& items)
    {
        return TestSupport::waitForFailure<E>(m_sender.sendFiles(target, items, {}));
    }

    QTemporaryDir m_dir;
    std::optional<QString> m_token = TOKEN;
    // The lambda captures this and reads m_token when it is called, so a test can change the token
    // after the sender is built. m_token is declared earlier and therefore outlives the sender.
    Sender m_sender{pcInfo(), [this](const DeviceInfo&) { return m_token; }};
    TestPhone m_phone;
};

} // namespace

TEST_F(SenderTest, OffersEveryItemAndUploadsOnlyWhatThePhoneWants)
{
    // The middle file is large enough to be reported in more than one block, which the progress
    // checks below rely on.
    const QList<SendItem> items{SendItem::fromPath(makeFile(u"a.txt"_s, 1000)),
                                SendItem::fromPath(makeFile(u"foto di mare.jpg"_s, 700'001)),
                                SendItem::fromPath(makeFile(u"c.pdf"_s, 5000))};
    // Ids follow the position in the list, so f1 is the second item, the photo.
    m_phone.wanted = QSet<QString>{u"f1"_s};
    QList<Progress> progress;
    // The callback may hold progress by reference because waitFor returns only once the send has
    // finished. It also rethrows a failure, which would end the test here.
    QCoro::waitFor(m_sender.sendFiles(m_phone.target(), items, [&](qint64 sent, qint64 total, const QString& name) {
        progress.append({sent, total, name});
    }));

    ASSERT_EQ(m_phone.prepares.size(), 1);
    const Json& prepare = m_phone.prepares.first();
    EXPECT_EQ(prepare["info"], pcInfo().toJson());
    EXPECT_EQ(prepare["vellmora"], (Json{{"token", toStd(TOKEN)}}));
    std::vector<std::string> ids;
    for (auto it = prepare["files"].begin(); it != prepare["files"].end(); ++it)
        ids.push_back(it.key());
    EXPECT_EQ(ids, (std::vector<std::string>{"f0", "f1", "f2"}));
    const Json& second = prepare["files"]["f1"];
    EXPECT_EQ(second["id"], "f1");
    EXPECT_EQ(second["fileName"], "foto di mare.jpg");
    EXPECT_EQ(second["size"], 700'001);
    EXPECT_EQ(second["fileType"], "application/octet-stream");
    const QString modified = fromStd(second["metadata"]["modified"].get<std::string>());
    EXPECT_EQ(second["metadata"].size(), 1u);
    EXPECT_TRUE(modified.endsWith(u'Z')) << modified.toStdString();
    // Parsing the text back and comparing it with the file's own time catches a local time
    // labelled as UTC as well as lost milliseconds.
    EXPECT_EQ(QDateTime::fromString(modified, Qt::ISODateWithMs), QFileInfo(items[1].path).lastModified());
    // Ten characters of date, the T, twelve of time with milliseconds and the Z add up to 24.
    EXPECT_EQ(modified.size(), 24); // 2025-03-05T14:30:00.000Z

    // The test gives the sender neither the session id nor the file token, so both must come from
    // the phone's answer to the offer.
    ASSERT_EQ(m_phone.uploads.size(), 1);
    const TestPhone::Upload& upload = m_phone.uploads.first();
    EXPECT_EQ(upload.sessionId, u"s1"_s);
    EXPECT_EQ(upload.fileId, u"f1"_s);
    EXPECT_EQ(upload.token, u"tok-f1"_s);
    EXPECT_EQ(upload.contentLength, 700'001);
    EXPECT_EQ(upload.contentType, "application/octet-stream");
    EXPECT_EQ(upload.body, TestSupport::readFile(items[1].path));

    // Progress in blocks, rising to the one file's size against the total of all three.
    ASSERT_GE(progress.size(), 2);
    // Starting at 0 with a strict comparison also rejects a first report of 0 bytes and a repeated
    // value.
    qint64 last = 0;
    for (const Progress& p : progress) {
        EXPECT_GT(p.sent, last);
        // The total stays at 706001 although two files are not wanted, so this send ends at 700001
        // and does not reach it.
        EXPECT_EQ(p.total, 1000 + 700'001 + 5000);
        EXPECT_EQ(p.name, u"foto di mare.jpg"_s);
        last = p.sent;
    }
    EXPECT_EQ(last, 700'001);
    EXPECT_TRUE(logText().contains(u"Inviato foto di mare.jpg (700001 byte) a Telefono di prova"_s));
}

TEST_F(SenderTest, WithoutATokenTheOfferCarriesNull)
{
    m_token.reset();
    // The phone accepts the offer but asks for no file. That is a normal end and not a failure:
    // waitFor would rethrow an exception.
    m_phone.wanted = QSet<QString>{};
    QCoro::waitFor(m_sender.sendFiles(m_phone.target(), {SendItem::fromPath(makeFile(u"a.txt"_s, 10))}, {}));
    ASSERT_EQ(m_phone.prepares.size(), 1);
    EXPECT_TRUE(m_phone.prepares.first()["vellmora"]["token"].is_null());
    EXPECT_TRUE(m_phone.uploads.isEmpty());
}

TEST_F(SenderTest, RefusedOffersGiveThePhonesTextOrAFixedOne)
{
    const QList<SendItem> items{SendItem::fromPath(makeFile(u"a.txt"_s, 10))};
    // The phone's text is shown only if vellmoraMessage is a string; the plain "message" beside it
    // is ignored. A 403 without such a string gets the fixed sentence, and a 500 gets one that
    // carries the code.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"403 with the phone's message", 403, R"({"message":"x","vellmoraMessage":"Telefono occupato."})",
         u"Telefono occupato."_s},
        {"403 without a body", 403, {}, u"L'altro dispositivo non può ricevere file in questo momento."_s},
        {"403 with a message that is not text", 403, R"({"vellmoraMessage":5})",
         u"L'altro dispositivo non può ricevere file in questo momento."_s},
        {"500", 500, "guasto interno", u"L'invio è stato rifiutato (codice 500). Riprova."_s},
    };
    // The same sender and phone serve the whole table, so a refused offer must not get in the way
    // of the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_phone.prepareStatus = c.status;
        m_phone.prepareErrorBody = c.body;
        const auto failure = sendFilesFails(m_phone.target(), items);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message(), c.expected);
    }
    EXPECT_TRUE(m_phone.uploads.isEmpty());
    // The body of the 500 goes to the log with the address, while the user's text above names just
    // the code.
    EXPECT_TRUE(logText().contains(u"[ERRORE] Risposta 500 da https://127.0.0.1:"_s + QString::number(m_phone.port())
                                   + u"/api/localsend/v2/prepare-upload: guasto interno"_s));
}

TEST_F(SenderTest, ARefusedUploadStopsTheSendAndKeepsWhatWasAccepted)
{
    const QList<SendItem> items{SendItem::fromPath(makeFile(u"a.txt"_s, 2000)),
                                SendItem::fromPath(makeFile(u"b.txt"_s, 3000)),
                                SendItem::fromPath(makeFile(u"c.txt"_s, 4000))};
    // The first upload succeeds, the second is refused and the third must not start. The phone
    // records the refused one too, hence two uploads and not one.
    m_phone.uploadStatus.insert(u"f1"_s, 409);
    const auto failure = sendFilesFails(m_phone.target(), items);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), u"\"b.txt\" non è stato accettato (codice 409). Riprova."_s);
    ASSERT_EQ(m_phone.uploads.size(), 2);
    EXPECT_EQ(m_phone.uploads[0].body.size(), 2000);
    EXPECT_EQ(m_phone.uploads[1].fileId, u"f1"_s);
}

TEST_F(SenderTest, APhoneWithAnotherCertificateIsRefused)
{
    DeviceInfo target = m_phone.target();
    // As long as a real fingerprint but not the phone's, so the failure comes from the comparison
    // and not from a malformed value.
    target.fingerprint = QString(64, u'C');
    const auto files = sendFilesFails(target, {SendItem::fromPath(makeFile(u"a.txt"_s, 10))});
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->message(),
              u"Non riesco a stabilire una connessione sicura con Telefono di prova. Riavvia Vellmora+ su entrambi."_s);
    // A note passes the failed handshake on as it is: its caller shows its own text.
    const auto note = TestSupport::waitForFailure<ConnectionError>(m_sender.sendNote(target, u"ciao"_s));
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->kind(), PinnedClient::Failure::Secure);

    // Neither an offer nor a note was recorded: the connection ended before a request went out.
    EXPECT_TRUE(m_phone.prepares.isEmpty());
    EXPECT_TRUE(m_phone.notes.isEmpty());
    // Both fingerprints are logged as their first 12 characters and an ellipsis, enough to tell
    // them apart.
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"Certificato inatteso da 127.0.0.1: atteso CCCCCCCCCCCC…, ricevuto "_s
                             + m_phone.fingerprint().left(12) + u"…"_s));
    EXPECT_TRUE(log.contains(u"[ERRORE] Connessione sicura non riuscita: "_s));
}

TEST_F(SenderTest, AnUnreachablePhoneGivesTheReachabilityText)
{
    const QString expected =
        u"Telefono di prova non è raggiungibile: controlla che sia acceso, con Vellmora+ aperto, e collegato allo stesso Wi-Fi."_s;
    DeviceInfo closed = m_phone.target();
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of this block, so
        // the number then belongs to a port where nobody listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed.port = probe.serverPort();
    }
    // A peer that accepts TCP but never answers the handshake: the connection time-out ends it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    DeviceInfo mute = m_phone.target();
    mute.port = silent.serverPort();
    Sender::Limits limits;
    // Only the two connection limits are shortened; the others keep their defaults, so the mute
    // peer is given up at the connection stage.
    limits.filesConnect = std::chrono::milliseconds(300);
    limits.noteConnect = std::chrono::milliseconds(300);
    m_sender.setLimitsForTests(limits);

    // A refused connection and a handshake without an answer must read the same to the user. Here
    // the note fails with a SendException too, unlike the certificate case, where it passes on a
    // ConnectionError.
    for (const DeviceInfo& target : {closed, mute}) {
        SCOPED_TRACE(target.port);
        const auto files = sendFilesFails(target, {SendItem::fromPath(makeFile(u"a.txt"_s, 10))});
        ASSERT_TRUE(files.has_value());
        EXPECT_EQ(files->message(), expected);
        const auto note = TestSupport::waitForFailure<SendException>(m_sender.sendNote(target, u"ciao"_s));
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(note->message(), expected);
    }
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"[ERRORE] Invio a Telefono di prova non riuscito: "_s));
    EXPECT_TRUE(log.contains(u"[ERRORE] Nota a Telefono di prova non inviata: "_s));
}

TEST_F(SenderTest, APhoneAnnouncedAsPlainHttpIsStillSentToOverHttpsOnly)
{
    // Whoever sent the datagram listens there; the token must not reach it.
    TestSupport::PlainListener listener;
    DeviceInfo forged = m_phone.target();
    forged.protocol = u"http"_s;
    forged.port = listener.port();

    EXPECT_TRUE(sendFilesFails(forged, {SendItem::fromPath(makeFile(u"a.txt"_s, 10))}));
    EXPECT_TRUE(TestSupport::failureText(m_sender.sendNote(forged, u"ciao"_s)));
    // One connection for each of the two sends. Without this, the checks that nothing leaked could
    // pass because the listener was not contacted at all.
    EXPECT_GE(listener.connections(), 2);
    // Besides the handshakes, at most the bare probe that tells a plain-HTTP peer apart.
    EXPECT_TRUE(listener.onlyTlsHandshakesAndDescriptorProbes());
    EXPECT_FALSE(listener.received().contains(TOKEN.toUtf8()));
    EXPECT_FALSE(listener.received().contains("a.txt"));
}

TEST_F(SenderTest, ASilentPhoneEndsEachSendAtItsLimit)
{
    const QString unreachable =
        u"Telefono di prova non è raggiungibile: controlla che sia acceso, con Vellmora+ aperto, e collegato allo stesso Wi-Fi."_s;
    TestSupport::SilentTlsServer silent(TestSupport::testIdentity());
    DeviceInfo mute = m_phone.target();
    // The fingerprint has to match the silent server's certificate, or the send would fail at the
    // handshake and not reach the waits tested here.
    mute.fingerprint = TestSupport::testIdentity().fingerprint();
    mute.port = silent.port();
    Sender::Limits limits;
    limits.inactivity = std::chrono::milliseconds(300);
    limits.uploadInactivity = std::chrono::milliseconds(300);
    limits.acceptWait = std::chrono::milliseconds(300);
    limits.cancelNotice = std::chrono::milliseconds(300);
    m_sender.setLimitsForTests(limits);
    const QList<SendItem> items{SendItem::fromPath(makeFile(u"a.txt"_s, 10))};

    // The prepare-upload and the note hear nothing after the handshake: the offer waits
    // for someone to accept it, the note is cut at the inactivity limit.
    std::exception_ptr files;
    // 60 s is only a guard against a hang; the limits set above are 300 ms.
    ASSERT_TRUE(TestSupport::endsWithin(m_sender.sendFiles(mute, items, {}), 60s, &files));
    EXPECT_EQ(
        TestSupport::textOf(files),
        u"Su Telefono di prova nessuno ha accettato l'invio in tempo. Riprova quando qualcuno è pronto ad accettarlo."_s);
    std::exception_ptr note;
    ASSERT_TRUE(TestSupport::endsWithin(m_sender.sendNote(mute, u"ciao"_s), 60s, &note));
    EXPECT_EQ(TestSupport::textOf(note), unreachable);
    EXPECT_GE(silent.handshakes(), 2);

    // A phone that takes the file and never answers its upload; the offer is answered.
    limits.inactivity = 30s;
    m_sender.setLimitsForTests(limits);
    m_phone.holdUploads = true;
    std::exception_ptr held;
    ASSERT_TRUE(TestSupport::endsWithin(m_sender.sendFiles(m_phone.target(), items, {}), 60s, &held));
    EXPECT_EQ(TestSupport::textOf(held), unreachable);
    EXPECT_EQ(m_phone.uploads.size(), 1);
    EXPECT_TRUE(logText().contains(u"nessun progresso con 127.0.0.1 da 1 s"_s));

    // The next send goes through.
    m_sender.setLimitsForTests({});
    m_phone.holdUploads = false;
    QCoro::waitFor(m_sender.sendFiles(m_phone.target(), items, {}));
    // The count includes the held upload from before, so the new send added exactly one.
    EXPECT_EQ(m_phone.uploads.size(), 2);
}

TEST_F(SenderTest, AnUnreadableFileFailsBeforeAnythingIsSent)
{
    // The missing file is second on purpose: the first is readable, and still no offer may go out.
    // Building the item for a missing path does not throw; the failure comes from sendFiles.
    const auto failure = sendFilesFails<FileSystemError>(m_phone.target(),
                                                         {SendItem::fromPath(makeFile(u"a.txt"_s, 10)),
                                                          SendItem::fromPath(m_dir.filePath(u"manca.txt"_s))});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), u"Il file \"manca.txt\" non si può leggere."_s);
    EXPECT_TRUE(m_phone.prepares.isEmpty());
}

TEST_F(SenderTest, NotesCarryTheDescriptorTokenAndText)
{
    // The emoji takes two UTF-16 units, so QString counts 28 here: 26 up to the last space and 2
    // for the emoji. The log line below uses that count and not bytes or visible characters.
    const QString text = u"Codice del cancello: 4711 😀"_s;
    QCoro::waitFor(m_sender.sendNote(m_phone.target(), text));
    ASSERT_EQ(m_phone.notes.size(), 1);
    EXPECT_EQ(m_phone.notes.first(),
              (Json{{"info", pcInfo().toJson()}, {"token", toStd(TOKEN)}, {"text", toStd(text)}}));
    EXPECT_TRUE(logText().contains(u"Nota inviata a Telefono di prova (28 caratteri)"_s));

    m_phone.noteStatus = 403;
    m_phone.noteErrorBody =
        R"({"message":"Questo dispositivo non è abbinato.","vellmoraMessage":"Questo dispositivo non è abbinato."})";
    const auto refused = TestSupport::waitForFailure<SendException>(m_sender.sendNote(m_phone.target(), text));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->message(), u"Questo dispositivo non è abbinato."_s);
}
