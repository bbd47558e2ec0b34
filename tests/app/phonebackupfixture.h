/*
 * Drives both programs from outside, through arguments, environment, files and printed text. SetUp
 * writes the settings and the storage tree before it starts the PC, and the link that the PC
 * prints ends up in m_link. A test calls pair() before a run that needs a paired phone, because
 * that run finds the pairing in the support folder. phone() runs one command to its end, while
 * startPhone leaves the process to the caller, who can then interrupt it.
 */
#pragma once
// The real programs of a phone backup, each in temporary folders: `vellmora --headless` on
// a free loopback port with its backup folder, and `vellmora-phone` runs against it over
// the pairing link it prints, with a fixture storage tree (camera, pictures, a custom
// folder, WhatsApp, messages, apps).
#include "core/identity/identity.h"
#include "core/jsonutil.h"
#include "core/transfer/pairlink.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <functional>

#include <linux/capability.h>
#include <sys/prctl.h>

namespace PhoneBackupFixture {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::readFile;
using TestSupport::waitUntil;
using TestSupport::writeFile;

// Local times one day apart. buildStorage stamps the first on the message database, so its date
// does not depend on when the test runs.
inline const QDateTime WA_DAY1(QDate(2024, 3, 7), QTime(2, 15));
inline const QDateTime WA_DAY2(QDate(2024, 3, 8), QTime(2, 15));

inline void touch(const QString& path, const QDateTime& when)
{
    // setFileTime needs an open file, and ReadWrite opens it without truncating what it holds.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Bytes that follow from seed and position, so a moved or lost block shows in a comparison.
// pattern(3, 'a') gives 97, 104, 111, which is "aho"; as 7 and 253 share no factor, the sequence
// repeats only after 253 bytes.
inline QByteArray pattern(qint64 size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(seed + (i * 7) % 253);
    return b;
}

// Relative paths of every file below a folder, "/"-separated.
inline QStringList filesBelow(const QString& root)
{
    QStringList found;
    // Without QDir::Hidden, files whose names start with a dot would be missing from the list.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting lets a test compare the list with a fixed one.
    found.sort();
    return found;
}

// Takes from this process and the program it starts the right to write where file modes
// forbid it (root has it): the child of a test, before its program starts.
inline void dropFileModeOverride()
{
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
}

// A code of -1 stands for a run that timed out or crashed. out holds standard output only, so what
// goes to standard error is not in it.
struct PhoneRun {
    int code = -1;
    QString out;
};

inline QProcessEnvironment phoneEnvironment(const QMap<QString, QString>& extra = {})
{
    QProcessEnvironment env = TestSupport::programEnvironment();
    // Values inherited from the tester's own environment are dropped first and extra is inserted
    // afterwards, so a test can still set either variable on purpose.
    env.remove(u"VELLMORA_PHONE_DIR"_s);
    env.remove(u"VELLMORA_DATA_DIR"_s);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

inline void startPhone(QProcess& process, const QString& support, const QStringList& args,
                       const QMap<QString, QString>& env = {})
{
    // QProcess hands the environment over at start, so it has to be set before.
    process.setProcessEnvironment(phoneEnvironment(env));
    process.start(TestSupport::binDir() + u"/vellmora-phone"_s, QStringList{u"--support"_s, support} + args);
}

// Blocks until the program ends or the timeout passes; what it printed up to then is returned in
// both cases.
inline PhoneRun runPhone(const QString& support, const QStringList& args, std::chrono::milliseconds timeout = 120s,
                         const QMap<QString, QString>& env = {})
{
    QProcess process;
    startPhone(process, support, args, env);
    PhoneRun run;
    const bool ended = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    if (!ended) {
        // A program that outlives the timeout is killed and reaped here, so it does not go on
        // using the support folder after the function returns.
        process.kill();
        process.waitForFinished(5000);
    }
    // exitCode() means something only after a normal exit, so a crash and a timeout both become -1
    // and cannot pass for a real exit code.
    run.code = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

// A PC data folder in Italian that keeps its backups in backupRoot and starts no program at login.
inline void writePcData(const QString& data, const QString& backupRoot)
{
    writeFile(data + u"/language.txt"_s, "it");
    writeFile(data + u"/settings.json"_s,
              Core::dumpJson(Core::Json{{"backupFolder", Core::toStd(backupRoot)}, {"autostart", false}}));
}

// A `vellmora --headless` with its own data folder and port; its pairing link, pointed
// at loopback (the link's own addresses are the machine's network interfaces).
inline std::optional<Core::Transfer::PairLink> startHeadlessPc(QProcess& pc, QString& output, const QString& data,
                                                               quint16 port, std::function<void()> inChild = {})
{
    QProcessEnvironment env = TestSupport::programEnvironment();
    env.insert(u"VELLMORA_DATA_DIR"_s, data);
    // With the inherited variable gone, the port comes from the --port argument below.
    env.remove(u"VELLMORA_PORT"_s);
    pc.setProcessEnvironment(env);
    // Error text joins the output this way, and a failed start can show it in the test's message.
    pc.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec. The empty function replaces a modifier left by an
    // earlier start of the same QProcess, so a restart without inChild does not inherit it.
    pc.setChildProcessModifier(inChild ? std::move(inChild) : std::function<void()>([] {}));
    pc.start(TestSupport::binDir() + u"/vellmora"_s, {u"--headless"_s, u"--port"_s, QString::number(port)});
    static const QRegularExpression linkText(u"vellmoraplus://\\S+"_s);
    if (!waitUntil(
            [&] {
                // readAll returns each byte once, so the text is gathered in output and the
                // pattern is matched against all of it. A caller that reuses the string must clear
                // it first, or an old link matches.
                output += QString::fromUtf8(pc.readAll());
                return linkText.match(output).hasMatch();
            },
            30s))
        return std::nullopt;
    // The result is empty when the printed text does not parse as a link, just as when no link
    // came within 30 seconds.
    auto link = Core::Transfer::PairLink::fromUri(linkText.match(output).captured(0));
    if (link)
        link->ips = {u"127.0.0.1"_s};
    return link;
}

class VellmoraPhone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: port, settings and language are in place before startPc, which comes
        // last. The tests compare Italian texts, hence the language file for the phone too.
        m_port = TestSupport::freePort();
        writePcData(pcData(), backupRoot());
        writeFile(support() + u"/language.txt"_s, "it");
        buildStorage();
        startPc();
    }
    void TearDown() override
    {
        // A test may have stopped the PC already. One that still runs is killed and awaited, so
        // nothing writes to m_dir while it is being removed.
        if (m_pc.state() != QProcess::NotRunning) {
            m_pc.kill();
            m_pc.waitForFinished(5000);
        }
    }

    // Virtual calls from SetUp reach an override, since gtest calls SetUp after the whole object
    // is built.
    virtual QString pcData() const { return m_dir.path() + u"/pc"_s; }
    QString support() const { return m_dir.path() + u"/phone"_s; }
    QString storage() const { return m_dir.path() + u"/storage"_s; }
    // Where the PC keeps its backups; a fixture may put it on a file system of its own.
    virtual QString backupRoot() const { return m_dir.path() + u"/backup"_s; }
    // The last part is the name that pair() passes with --name; the two have to change together.
    QString phoneFolder() const { return backupRoot() + u"/Telefono"_s; }
    QString wa() const { return storage() + u"/Android/media/com.whatsapp/WhatsApp"_s; }

    // Messages and apps lie beside storage(), not in it: the phone learns of them only through the
    // --messages and --apps arguments in pair().
    void buildStorage()
    {
        writeFile(storage() + u"/DCIM/Camera/a.jpg"_s, pattern(120000, 'a'));
        writeFile(storage() + u"/DCIM/.thumbnails/t.jpg"_s, "thumb");
        writeFile(storage() + u"/Pictures/p.png"_s, pattern(3000, 'p'));
        writeFile(storage() + u"/Custom/notes.txt"_s, "appunti");
        writeFile(storage() + u"/Android/data/com.example/secret.bin"_s, "segreto");
        writeFile(wa() + u"/Databases/msgstore.db.crypt15"_s, pattern(5000, 'm'));
        // Stamped after the write, which would otherwise leave the current time on the file.
        touch(wa() + u"/Databases/msgstore.db.crypt15"_s, WA_DAY1);
        writeFile(wa() + u"/Backups/wa.db.crypt15"_s, pattern(800, 'w'));
        writeFile(wa() + u"/Media/WhatsApp Images/IMG-1.jpg"_s, pattern(4000, 'i'));
        writeFile(m_dir.path() + u"/messages/sms.json"_s, R"([{"address":"123","body":"ciao","date":1,"dir":"in"}])");
        writeFile(m_dir.path() + u"/messages/chiamate.json"_s, "[]");
        writeFile(m_dir.path() + u"/messages/rubrica.json"_s, R"([{"name":"Anna","phones":["123"]}])");
        writeFile(m_dir.path() + u"/messages/rubrica.vcf"_s, "BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n");
        writeFile(m_dir.path() + u"/apps/base.apk"_s, pattern(9000, 'b'));
        writeFile(m_dir.path() + u"/apps/split.apk"_s, pattern(700, 's'));
        writeFile(m_dir.path() + u"/apps/icon.png"_s, "PNG");
        writeFile(m_dir.path() + u"/apps/apps.json"_s,
                  R"([{"package":"com.example.app","label":"Esempio","versionName":"1.2","versionCode":42,)"
                  R"("apks":["base.apk","split.apk"],"icon":"icon.png"}])");
    }

    // `inChild` runs in the PC's process before the program starts.
    void startPc(std::function<void()> inChild = {})
    {
        // Output of an earlier start would still hold its link, and the new start would be taken
        // as ready at once. The port stays the same across restarts, so a paired phone finds the
        // PC again.
        m_pcOutput.clear();
        const auto link = startHeadless(m_pc, m_pcOutput, pcData(), m_port, std::move(inChild));
        ASSERT_TRUE(link) << m_pcOutput.toStdString();
        m_link = *link;
    }
    static std::optional<Core::Transfer::PairLink> startHeadless(QProcess& pc, QString& output, const QString& data,
                                                                 quint16 port, std::function<void()> inChild = {})
    {
        return startHeadlessPc(pc, output, data, port, std::move(inChild));
    }

    PhoneRun phone(const QStringList& args, std::chrono::milliseconds timeout = 120s) const
    {
        return runPhone(support(), args, timeout);
    }
    QString phoneLog() const { return QString::fromUtf8(readFile(support() + u"/logs/vellmora.log"_s)); }
    QString pcLog() const { return QString::fromUtf8(readFile(pcData() + u"/logs/vellmora.log"_s)); }
    Core::Json pcSettings() const
    {
        // A missing or unreadable file gives a default Json instead of a failure.
        return Core::parseJson(readFile(pcData() + u"/settings.json"_s)).value_or(Core::Json());
    }
    Core::Json phoneSettings() const
    {
        return Core::parseJson(readFile(support() + u"/settings.json"_s)).value_or(Core::Json());
    }
    // The bytes the phone planned to send in its last backup, from its log.
    qint64 lastPlannedBytes() const
    {
        // The log can hold several backups, so the last match wins. A line "Da copiare: 3 file
        // (1200 byte)" gives 1200; -1 means no backup has logged a plan.
        static const QRegularExpression planned(u"Da copiare: \\d+ file \\((\\d+) byte\\)"_s);
        qint64 last = -1;
        for (auto it = planned.globalMatch(phoneLog()); it.hasNext();)
            last = it.next().captured(1).toLongLong();
        return last;
    }
    // A file too big to be sent before the test acts, and the part file it leaves on the PC.
    QByteArray bigFile()
    {
        // 268,435,456 bytes. They are returned so that a test can compare them with what arrives.
        QByteArray big = pattern(256LL * 1024 * 1024, 'z');
        writeFile(storage() + u"/Movies/big.mp4"_s, big);
        return big;
    }
    QString bigPart() const { return phoneFolder() + u"/Movies/big.mp4.part"_s; }
    bool partHolds(qint64 bytes) const
    {
        // A new QFileInfo for each look, because one object caches the size. A part file that does
        // not exist yet counts as size 0, so partHolds(0) waits for the first byte.
        return waitUntil([&] { return QFileInfo(bigPart()).size() > bytes; }, 60s);
    }
    static bool ended(QProcess& process, std::chrono::milliseconds timeout = 60s)
    {
        // Gives false on a timeout and leaves the process running.
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    }

    // Needs a running PC and the link from its last start. A failed assertion here returns from
    // this method only, so the calling test goes on.
    void pair()
    {
        const PhoneRun paired = phone({u"--storage"_s, storage(), u"--name"_s, u"Telefono"_s, u"--messages"_s,
                                       m_dir.path() + u"/messages"_s, u"--apps"_s, m_dir.path() + u"/apps/apps.json"_s,
                                       u"pair"_s, m_link.toUri()});
        ASSERT_EQ(paired.code, 0) << paired.out.toStdString();
        ASSERT_TRUE(paired.out.contains(u"Abbinato a"_s));
        // The choices the phone's screens would make: one custom folder, one app.
        const QString path = support() + u"/settings.json"_s;
        // The file exists only once pairing has succeeded. It is read, changed and written back
        // whole, so the pairing that the program has just stored stays in it.
        auto settings = Core::parseJson(readFile(path));
        ASSERT_TRUE(settings);
        (*settings)["customFolders"] = Core::Json::array({"Custom"});
        (*settings)["enabledApps"] = Core::Json::array({"com.example.app"});
        writeFile(path, Core::dumpJson(*settings));
    }

    void stopPc()
    {
        // SIGKILL gives the PC no chance to tidy up, as in a sudden power cut. The wait makes sure
        // it is gone before the test goes on.
        m_pc.kill();
        m_pc.waitForFinished(10000);
    }
    void writePcSettings(const Core::Json& settings) const
    {
        // Replaces the whole file: start from pcSettings() to keep the other entries, the pairings
        // among them.
        writeFile(pcData() + u"/settings.json"_s, Core::dumpJson(settings));
    }
    bool pcPrinted(const QString& text)
    {
        return waitUntil(
            [&] {
                // The text is searched in all output since the last startPc, so a line printed
                // before this call counts too.
                m_pcOutput += QString::fromUtf8(m_pc.readAll());
                return m_pcOutput.contains(text);
            },
            30s);
    }

    // Declared first and therefore destroyed last, after m_pc.
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_pc;
    QString m_pcOutput;
    Core::Transfer::PairLink m_link;
};

} // namespace PhoneBackupFixture
