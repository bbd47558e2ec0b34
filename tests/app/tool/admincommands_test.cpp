// The administration of a PC without a window, as a home server's owner does it: the real
// `vellmora --headless` running, `vellmora-tool` commands typed beside it, a real
// `vellmora-phone` paired with the link the tool shows; then the same commands with the PC
// stopped.
#include "core/jsonutil.h"
#include "core/transfer/pairlink.h"
#include "tests/app/tool/toolprocess.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

class AdminCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        writeFile(pcData() + u"/language.txt"_s, "it");
        writeFile(pcData() + u"/settings.json"_s,
                  Core::dumpJson(
                      Core::Json{{"backupFolder", Core::toStd(m_dir.path() + u"/backup"_s)}, {"autostart", false}}));
        writeFile(support() + u"/language.txt"_s, "it");
        writeFile(m_dir.path() + u"/storage/DCIM/a.jpg"_s, "jpeg");
        m_port = TestSupport::freePort();
        QProcessEnvironment env = TestSupport::programEnvironment();
        env.insert(u"VELLMORA_DATA_DIR"_s, pcData());
        env.insert(u"HOME"_s, m_dir.path());
        env.remove(u"VELLMORA_PORT"_s);
        m_pc.setProcessEnvironment(env);
        m_pc.setProcessChannelMode(QProcess::MergedChannels);
        m_pc.start(TestSupport::binDir() + u"/vellmora"_s, {u"--headless"_s, u"--port"_s, QString::number(m_port)});
        ASSERT_TRUE(waitUntil(
            [&] {
                m_pcOutput += QString::fromUtf8(m_pc.readAll());
                return m_pcOutput.contains(u"vellmoraplus://"_s);
            },
            30s))
            << m_pcOutput.toStdString();
    }
    void TearDown() override
    {
        if (m_pc.state() != QProcess::NotRunning) {
            m_pc.kill();
            m_pc.waitForFinished(5000);
        }
    }

    QString pcData() const { return m_dir.path() + u"/pc"_s; }
    QString support() const { return m_dir.path() + u"/phone"_s; }
    ToolRun tool(const QStringList& args) const { return runTool(pcData(), args); }
    Core::Json settings() const
    {
        return Core::parseJson(readFile(pcData() + u"/settings.json"_s)).value_or(Core::Json());
    }

    // vellmora-phone with this test's phone folder; its exit status, -1 when it did not end.
    int phone(const QStringList& args) const
    {
        QProcess phone;
        QProcessEnvironment env = TestSupport::programEnvironment();
        env.remove(u"VELLMORA_PHONE_DIR"_s);
        env.remove(u"VELLMORA_DATA_DIR"_s);
        phone.setProcessEnvironment(env);
        phone.start(TestSupport::binDir() + u"/vellmora-phone"_s, QStringList{u"--support"_s, support()} + args);
        if (!waitUntil([&] { return phone.state() == QProcess::NotRunning; }, 120s)) {
            phone.kill();
            phone.waitForFinished(5000);
            return -1;
        }
        return phone.exitCode();
    }
    int pairPhone(const QString& uri) const
    {
        auto link = Core::Transfer::PairLink::fromUri(uri);
        EXPECT_TRUE(link);
        if (!link)
            return -1;
        link->ips = {u"127.0.0.1"_s}; // loopback only
        return phone(
            {u"--storage"_s, m_dir.path() + u"/storage"_s, u"--name"_s, u"Telefono"_s, u"pair"_s, link->toUri()});
    }
    int backup() const { return phone({u"backup"_s, u"--kind"_s, u"data"_s}); }
    bool stopPc()
    {
        m_pc.terminate();
        return waitUntil([&] { return m_pc.state() == QProcess::NotRunning; }, 30s);
    }

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_pc;
    QString m_pcOutput;
};

TEST_F(AdminCommands, AHomeServerIsAdministeredFromTheCommandLineRunningAndStopped)
{
    // The link again, its QR code within 80 columns (the height grows with the machine's
    // addresses: terminalqr_test checks a one-address link fits 24 lines); the phone pairs with it.
    const ToolRun link = tool({u"pair-link"_s});
    ASSERT_EQ(link.status, 0) << link.err.toStdString();
    const QStringList lines = link.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    for (const QString& line : lines.mid(0, lines.size() - 1))
        EXPECT_LE(line.size(), 80);
    const QString uri = lines.last();
    ASSERT_TRUE(uri.startsWith(u"vellmoraplus://pair?"_s)) << link.out.toStdString();
    ASSERT_EQ(pairPhone(uri), 0);

    // Listed with its state; nothing backed up yet.
    ToolRun phones = tool({u"phones"_s});
    ASSERT_EQ(phones.status, 0) << phones.err.toStdString();
    EXPECT_TRUE(phones.out.startsWith(u"Telefono  "_s)) << phones.out.toStdString();
    EXPECT_TRUE(phones.out.contains(u"Ultimo backup: mai · nessun backup finora"_s)) << phones.out.toStdString();

    // A schedule set by the running PC: in its settings and in the answer.
    const ToolRun schedule = tool(
        {u"schedule"_s, u"telefono"_s, u"--every"_s, u"weekly"_s, u"--day"_s, u"3"_s, u"--at"_s, u"07:30"_s});
    ASSERT_EQ(schedule.status, 0) << schedule.err.toStdString();
    EXPECT_TRUE(schedule.out.startsWith(u"Telefono: Ogni settimana"_s)) << schedule.out.toStdString();
    EXPECT_TRUE(schedule.out.contains(u"07:30"_s));
    const std::string fingerprint = settings()["pairedPhones"][0]["fingerprint"].get<std::string>();
    const Core::Json stored = settings()["scheduleByPhone"][fingerprint];
    EXPECT_EQ(stored["frequency"], "weekly");
    EXPECT_EQ(stored["hour"], 7);
    EXPECT_EQ(stored["minute"], 30);
    const ToolRun wrongDay = tool({u"schedule"_s, u"Telefono"_s, u"--day"_s, u"9"_s});
    EXPECT_EQ(wrongDay.status, 1);
    EXPECT_TRUE(wrongDay.err.contains(u"da 1 a 7"_s)) << wrongDay.err.toStdString();

    // A new backup folder, a name with a space.
    const QString folder = m_dir.path() + u"/nuova cartella"_s;
    const ToolRun moved = tool({u"backup-folder"_s, folder});
    ASSERT_EQ(moved.status, 0) << moved.err.toStdString();
    EXPECT_EQ(settings()["backupFolder"], Core::toStd(folder));
    EXPECT_EQ(tool({u"backup-folder"_s}).out, folder + u'\n');

    // Unpaired: gone from the settings and from the list; an unknown name is refused.
    const ToolRun unknown = tool({u"unpair"_s, u"Tablet"_s});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(u"abbinati: Telefono"_s)) << unknown.err.toStdString();
    const ToolRun unpaired = tool({u"unpair"_s, u"Telefono"_s});
    ASSERT_EQ(unpaired.status, 0) << unpaired.err.toStdString();
    EXPECT_TRUE(settings()["pairedPhones"].empty());
    EXPECT_TRUE(tool({u"phones"_s}).out.startsWith(u"Nessun telefono abbinato"_s));
    ASSERT_TRUE(waitUntil(
        [&] {
            m_pcOutput += QString::fromUtf8(m_pc.readAll());
            return m_pcOutput.contains(u"Telefono Telefono tolto dagli abbinati (riga di comando)"_s);
        },
        10s))
        << m_pcOutput.toStdString();

    // Stopped: the settings file itself changes; the link cannot be shown.
    ASSERT_TRUE(stopPc());
    const QString other = m_dir.path() + u"/altra"_s;
    const ToolRun stoppedMove = tool({u"backup-folder"_s, other});
    ASSERT_EQ(stoppedMove.status, 0) << stoppedMove.err.toStdString();
    EXPECT_EQ(settings()["backupFolder"], Core::toStd(other));
    const ToolRun noLink = tool({u"pair-link"_s});
    EXPECT_EQ(noLink.status, 1);
    EXPECT_TRUE(noLink.err.contains(u"vellmora --headless"_s)) << noLink.err.toStdString();
}

// The mode bits of a stored file or folder.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(AdminCommands, BackupsAreReadableByTheirOwnerOnlyUnlessTheChosenFolderIsShared)
{
    const ToolRun link = tool({u"pair-link"_s, u"--no-qr"_s});
    ASSERT_EQ(link.status, 0) << link.err.toStdString();
    ASSERT_EQ(pairPhone(link.out.trimmed()), 0);
    ASSERT_EQ(backup(), 0);
    const QString stored = m_dir.path() + u"/backup/Telefono"_s;
    ASSERT_TRUE(QFileInfo::exists(stored + u"/DCIM/a.jpg"_s));
    EXPECT_EQ(modeOf(stored + u"/DCIM/a.jpg"_s), 0600u);
    EXPECT_EQ(modeOf(stored + u"/DCIM"_s), 0700u);
    EXPECT_EQ(modeOf(stored), 0700u);

    // A folder the owner shares with a group (group-writable, setgid): new files follow the
    // owner's own mask there.
    const QString shared = m_dir.path() + u"/condivisa"_s;
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    ASSERT_EQ(tool({u"backup-folder"_s, shared}).status, 0);
    writeFile(m_dir.path() + u"/storage/DCIM/b.jpg"_s, "jpeg b");
    ASSERT_EQ(backup(), 0);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(QFileInfo::exists(shared + u"/Telefono/DCIM/b.jpg"_s));
    EXPECT_EQ(modeOf(shared + u"/Telefono/DCIM/b.jpg"_s), 0666u & ~mask);
}

} // namespace
