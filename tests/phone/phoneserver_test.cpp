// The phone's server on loopback with a temporary support folder, called by the PC's own
// client code: the sender for quick send and notes, the command helper for commands, and
// plain pinned requests where a status or a route is the point.
#include "phone/phoneserver.h"

#include "core/jsonutil.h"
#include "core/transfer/sender.h"
#include "phone/phonesettings.h"
#include "tests/phone/pccalls.h"
#include "tests/support/taskfailure.h"
#include "tests/support/testidentity.h"
#include "tests/support/testsupport.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Identity::DeviceInfo;
using Core::Schedule::BackupKind;
using Phone::PcAnswer;
using TestSupport::failureText;

namespace {

// The two fingerprints differ in their last digit alone, so a comparison of just the beginning
// would take one PC for the other.
const QString PC = u"ABCDEF0000000000000000000000000000000000000000000000000000000001"_s;
const QString OTHER_PC = u"ABCDEF0000000000000000000000000000000000000000000000000000000002"_s;
const QString TOKEN = u"token-of-the-pairing"_s;
// What a refused quick send shows. A refused note gets the first sentence alone.
const QString NOT_PAIRED = u"Questo dispositivo non è abbinato. Abbinalo inquadrando il QR code di Vellmora+ sul PC."_s;

DeviceInfo pcInfo(const QString& fingerprint)
{
    DeviceInfo info;
    info.alias = u"PC di prova"_s;
    info.version = u"2.1"_s;
    info.fingerprint = fingerprint;
    return info;
}

class PhoneServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pairing is saved before the server is made, as the server is given just the support
        // folder and not these settings.
        Phone::PhoneSettings settings = Phone::PhoneSettings::load(support());
        const Core::IsoDateTime now(QDateTime::currentDateTime());
        settings.pairedPcs = {{PC, u"PC di prova"_s, TOKEN, {u"127.0.0.1"_s}, now}};
        settings.save();
        Phone::PhoneServerCallbacks callbacks;
        callbacks.print = [this](const QString& line) { m_printed << line; };
        // Recorded as the kind's name, a space and the fingerprint the server passed on, so a test
        // sees both in one string.
        callbacks.startBackup = [this](const QString& pc, BackupKind kind) {
            m_calls << Core::Schedule::backupKindName(kind) + u' ' + pc;
        };
        callbacks.refresh = [this](const QString& pc) { m_calls << u"refresh "_s + pc; };
        callbacks.restore = [this](const QString& pc) { m_calls << u"restore "_s + pc; };
        DeviceInfo me;
        me.alias = u"Telefono"_s;
        me.version = u"2.1"_s;
        me.deviceType = u"mobile"_s;
        // Must be the fingerprint of the identity the server is given, because the clients below
        // are pinned to that one.
        me.fingerprint = TestSupport::testIdentity().fingerprint();
        me.port = TestSupport::freePort();
        m_server = std::make_unique<Phone::PhoneServer>(me, TestSupport::testIdentity(), support(), callbacks);
        m_server->start(me.port);
    }

    QString support() const { return m_support.path(); }
    // The folder bears the alias stored with the pairing.
    QString received() const { return support() + u"/ricevuti/PC di prova"_s; }
    // Hidden files are listed too, so a leftover whose name starts with a dot would also fail a
    // test.
    QStringList receivedFiles() const { return QDir(received()).entryList(QDir::Files | QDir::Hidden); }

    // The phone as the PC saw it on the network.
    DeviceInfo target() const
    {
        DeviceInfo phone;
        phone.alias = u"Telefono"_s;
        phone.fingerprint = TestSupport::testIdentity().fingerprint();
        phone.address = u"127.0.0.1"_s;
        phone.port = m_server->port();
        return phone;
    }
    Core::Transfer::Sender sender(const QString& fingerprint = PC, std::optional<QString> token = TOKEN) const
    {
        return Core::Transfer::Sender(pcInfo(fingerprint), [token](const DeviceInfo&) { return token; });
    }
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = m_sources.filePath(QString::number(m_sourceCount++) + u'/' + name);
        TestSupport::writeFile(path, content);
        return path;
    }
    std::optional<QString> sendFile(const QString& name, const QByteArray& content)
    {
        const Core::Transfer::Sender pc = sender();
        return failureText(pc.sendFiles(target(), {Core::Transfer::SendItem::fromPath(file(name, content))}, {}));
    }
    PcAnswer call(const QString& pathAndQuery, std::optional<Json> body = Json::object())
    {
        const QUrl url(u"https://127.0.0.1:%1%2"_s.arg(m_server->port()).arg(pathAndQuery));
        std::optional<QByteArray> bytes;
        if (body)
            bytes = Core::dumpJson(*body);
        return PcCalls::request(TestSupport::testIdentity().fingerprint(), url, bytes);
    }
    static Json offer(const QString& fingerprint, Json extension)
    {
        return Json{{"info", pcInfo(fingerprint).toJson()},
                    {"files",
                     {{"f0", {{"id", "f0"}, {"fileName", "nota.txt"}, {"size", 4}, {"fileType", "text/plain"}}}}},
                    {"vellmora", std::move(extension)}};
    }

    QTemporaryDir m_support;
    QTemporaryDir m_sourceDir;
    // Built from the path of m_sourceDir, so it has to be declared after it.
    QDir m_sources{m_sourceDir.path()};
    int m_sourceCount = 0;
    QStringList m_printed;
    QStringList m_calls;
    // Declared last and so destroyed first: the callbacks write to the lists above, and the server
    // works in the support folder, so both must outlive it.
    std::unique_ptr<Phone::PhoneServer> m_server;
};

TEST_F(PhoneServerTest, QuickSendLandsInReceivedUnderAFreeName)
{
    ASSERT_EQ(sendFile(u"foto.jpg"_s, "prima"), std::nullopt);
    ASSERT_EQ(sendFile(u"foto.jpg"_s, "seconda"), std::nullopt);

    EXPECT_EQ(receivedFiles(), (QStringList{u"foto (1).jpg"_s, u"foto.jpg"_s}));
    EXPECT_EQ(TestSupport::readFile(received() + u"/foto.jpg"_s), "prima");
    EXPECT_EQ(TestSupport::readFile(received() + u"/foto (1).jpg"_s), "seconda");
    ASSERT_EQ(m_printed.size(), 2);
    EXPECT_TRUE(m_printed[0].startsWith(u"Ricevuto \"foto.jpg\""_s)) << m_printed[0].toStdString();
    EXPECT_TRUE(m_printed[0].endsWith(u"da PC di prova: "_s + received() + u"/foto.jpg"_s))
        << m_printed[0].toStdString();
    EXPECT_TRUE(m_printed[1].endsWith(received() + u"/foto (1).jpg"_s)) << m_printed[1].toStdString();
}

TEST_F(PhoneServerTest, QuickSendIsRefusedWithoutAPairedPcsToken)
{
    struct Case {
        const char* name;
        QString fingerprint;
        std::optional<QString> token;
    };
    // In the last case the token itself is valid but comes with another PC's fingerprint: the two
    // must belong to the same pairing.
    const Case cases[] = {
        {"wrong token", PC, u"altro-token"_s},
        {"no token", PC, std::nullopt},
        {"token of another PC's pairing", OTHER_PC, TOKEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::Transfer::Sender pc = sender(c.fingerprint, c.token);
        const auto item = Core::Transfer::SendItem::fromPath(file(u"a.txt"_s, "dati"));
        // The PC's user reads the phone's own reason.
        EXPECT_EQ(failureText(pc.sendFiles(target(), {item}, {})), NOT_PAIRED);
    }
    // Checked after the three refusals together: none left a file or a line.
    EXPECT_TRUE(receivedFiles().isEmpty());
    EXPECT_TRUE(m_printed.isEmpty());
}

TEST_F(PhoneServerTest, PrepareUploadAnswersByTokenAndMode)
{
    struct Case {
        const char* name;
        Json body;
        int status;
    };
    // The backup case has the right fingerprint and token, so its 503 is about the mode and not
    // about the pairing, which would give 403.
    const Case cases[] = {
        {"paired PC", offer(PC, {{"token", Core::toStd(TOKEN)}}), 200},
        {"no extension", offer(PC, nullptr), 403},
        {"wrong token", offer(PC, {{"token", "altro"}}), 403},
        {"unknown fingerprint", offer(OTHER_PC, {{"token", Core::toStd(TOKEN)}}), 403},
        // A phone keeps no one's backups.
        {"backup mode", offer(PC, {{"token", Core::toStd(TOKEN)}, {"mode", "backup"}}), 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(u"/api/localsend/v2/prepare-upload"_s, c.body).status, c.status);
    }
    // Even the accepted offer creates no folder, as no content has been uploaded yet.
    EXPECT_FALSE(QDir(received()).exists());
}

TEST_F(PhoneServerTest, ACancelledSessionTakesNoUpload)
{
    // A real session is opened first, so the later refusal cannot come from an unknown id or a
    // wrong token.
    const PcAnswer prepared = call(u"/api/localsend/v2/prepare-upload"_s, offer(PC, {{"token", Core::toStd(TOKEN)}}));
    ASSERT_EQ(prepared.status, 200);
    // An answer that cannot be parsed becomes a null value and fails the assertion below.
    const Json answer = Core::parseJson(prepared.body).value_or(Json());
    ASSERT_TRUE(answer.is_object());
    const QString session = Core::jsonString(answer, "sessionId");
    // Upload tokens are given out per file, under the id used in the offer.
    const QString token = Core::jsonString(answer.value("files", Json::object()), "f0");
    ASSERT_FALSE(session.isEmpty());
    ASSERT_FALSE(token.isEmpty());

    // Sent as a POST, through the default body of call.
    EXPECT_EQ(call(u"/api/localsend/v2/cancel?sessionId="_s + session).status, 200);
    const QString upload = u"/api/localsend/v2/upload?sessionId=%1&fileId=f0&token=%2"_s.arg(session, token);
    const QUrl url(u"https://127.0.0.1:%1%2"_s.arg(m_server->port()).arg(upload));
    // Not sent through call, which would dump the body as JSON; an upload carries the file's raw
    // bytes. They are the four bytes announced in the offer.
    EXPECT_EQ(PcCalls::request(TestSupport::testIdentity().fingerprint(), url, QByteArray("dati")).status, 403);
    EXPECT_TRUE(receivedFiles().isEmpty());
    EXPECT_TRUE(m_printed.isEmpty());
}

TEST_F(PhoneServerTest, ANoteFromThePairedPcIsPrinted)
{
    const Core::Transfer::Sender pc = sender();
    EXPECT_EQ(failureText(pc.sendNote(target(), u"  Compra il latte  "_s)), std::nullopt);
    // The blanks around the text are cut before it is printed, and the sender appears by its
    // alias.
    EXPECT_EQ(m_printed, QStringList{u"Nota da PC di prova: Compra il latte"_s});

    const Core::Transfer::Sender stranger = sender(OTHER_PC);
    EXPECT_EQ(failureText(stranger.sendNote(target(), u"Ciao"_s)), u"Questo dispositivo non è abbinato."_s);
    // Still the one line from before, so the stranger's note was not printed.
    EXPECT_EQ(m_printed.size(), 1);
}

TEST_F(PhoneServerTest, CommandsFromThePairedPcReachTheirCallbacks)
{
    struct Case {
        QString kind;
        QString fingerprint;
        QString token;
        int status;
        QString call; // what the server asked of the program, "" for nothing
    };
    const Case cases[] = {
        {u"data"_s, PC, TOKEN, 200, u"data "_s + PC},
        {u"whatsapp"_s, PC, TOKEN, 200, u"whatsapp "_s + PC},
        {u"messages"_s, PC, TOKEN, 200, u"messages "_s + PC},
        {u"apps"_s, PC, TOKEN, 200, u"apps "_s + PC},
        {u"all"_s, PC, TOKEN, 200, u"all "_s + PC},
        {u"refresh"_s, PC, TOKEN, 200, u"refresh "_s + PC},
        {u"restore"_s, PC, TOKEN, 200, u"restore "_s + PC},
        // The fingerprint as the PC may write it; the program gets the stored form.
        {u"data"_s, PC.toLower(), TOKEN, 200, u"data "_s + PC},
        {u"WhatsApp"_s, PC, TOKEN, 400, {}},
        {u"spegni"_s, PC, TOKEN, 400, {}},
        {u"all"_s, PC, u"altro"_s, 403, {}},
        {u"all"_s, PC, QString(), 403, {}},
        {u"all"_s, OTHER_PC, TOKEN, 403, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + u' ' + c.fingerprint.left(8) + u' ' + c.token).toStdString());
        m_calls.clear();
        EXPECT_EQ(PcCalls::command(target(), c.kind, pcInfo(c.fingerprint), c.token), c.status);
        EXPECT_EQ(m_calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
    }
}

TEST_F(PhoneServerTest, DescribesItselfAndHidesThePcRoutes)
{
    const std::pair<QString, std::optional<Json>> descriptorRoutes[] = {
        {u"/api/localsend/v2/info"_s, std::nullopt},
        {u"/api/localsend/v2/register"_s, pcInfo(PC).toJson()},
    };
    for (const auto& [path, body] : descriptorRoutes) {
        SCOPED_TRACE(path.toStdString());
        const PcAnswer answer = call(path, body);
        ASSERT_EQ(answer.status, 200);
        const Json info = Core::parseJson(answer.body).value_or(Json());
        const DeviceInfo phone = DeviceInfo::fromJson(info, std::nullopt);
        EXPECT_EQ(phone.alias, u"Telefono"_s);
        EXPECT_EQ(phone.deviceType, u"mobile"_s);
        EXPECT_EQ(phone.fingerprint, TestSupport::testIdentity().fingerprint());
        EXPECT_EQ(phone.port, m_server->port());
    }
    const std::pair<QString, std::optional<Json>> pcRoutes[] = {
        {u"/api/vellmora/v1/pair"_s, Json::object()},
        {u"/api/vellmora/v1/config?fingerprint="_s + PC, std::nullopt},
        {u"/api/vellmora/v1/restore-index?fingerprint="_s + PC, std::nullopt},
        {u"/api/vellmora/v1/list?fingerprint="_s + PC, std::nullopt},
        {u"/api/vellmora/v1/download?fingerprint="_s + PC, std::nullopt},
        {u"/api/vellmora/v1/show"_s, Json::object()},
        {u"/api/vellmora/v1/command"_s, std::nullopt}, // only POST
    };
    for (const auto& [path, body] : pcRoutes) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(call(path, body).status, 404);
    }
    EXPECT_TRUE(m_calls.isEmpty());
}

} // namespace
