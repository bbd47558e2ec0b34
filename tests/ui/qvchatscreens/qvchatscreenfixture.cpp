/*
 * Builds the inputs for the protected chat tests and runs the command-line tool on them.
 * ChatArchive lays out a message database and its media in a temporary folder and opens the
 * archive over them. exportWithTool passes those same paths to the tool through runTool and turns
 * a failed run into an exception, so a test never goes on with an export that wasn't made.
 */
#include "tests/ui/qvchatscreens/qvchatscreenfixture.h"

#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace QvchatScreens {

ChatArchive::ChatArchive(qint64 pictureBytes)
{
    msgstore = dir.filePath(u"msgstore.db"_s);
    WaFixtures::makeMsgstore(msgstore);
    mediaRoot = dir.filePath(u"WhatsApp"_s);
    const std::pair<QString, QByteArray> media[] = {
        {u"Media/WhatsApp Images/IMG-1.jpg"_s, QByteArray(pictureBytes, 'j')},
        {u"Media/WhatsApp Voice Notes/PTT-1.opus"_s, QByteArray("opus voice")},
        {u"Media/WhatsApp Documents/doc.pdf"_s, QByteArray("%PDF-1.4 doc")},
    };
    for (const auto& [path, bytes] : media) {
        const QString file = QDir(mediaRoot).filePath(path);
        QDir().mkpath(QFileInfo(file).path());
        TestSupport::writeFile(file, bytes);
    }
    archive.emplace(Pc::WhatsApp::WaArchive::open(msgstore, {}));
    chats = archive->chats();
    // Captures a copy of the media root and not the ChatArchive, so the lookup stays valid
    // wherever it is copied. It joins paths without checking that the file exists.
    mediaFor = [root = mediaRoot](const Pc::WhatsApp::WaMessage& m) -> std::optional<QString> {
        if (!m.media)
            return std::nullopt;
        return QDir(root).filePath(*m.media);
    };
}

QString ChatArchive::folder(const QString& name) const
{
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    return path;
}

ToolRun runTool(const QStringList& args, const QString& password)
{
    // Declared before the process, so the password file and the data folder outlive the tool that
    // uses them. A data folder of its own keeps each run apart from the others.
    QTemporaryDir secrets;
    const QString passwordFile = secrets.filePath(u"password.txt"_s);
    TestSupport::writeFile(passwordFile, password.toUtf8() + '\n');
    QProcess tool;
    QProcessEnvironment env = TestSupport::programEnvironment();
    env.insert(u"VELLMORA_DATA_DIR"_s, secrets.filePath(u"data"_s));
    tool.setProcessEnvironment(env);
    QStringList all = args;
    // Verifying needs no password, so that command doesn't get the option. args must not be empty,
    // because first() is read here.
    if (args.first() != u"qvchat-verify"_s)
        all << u"--password-file"_s << passwordFile;
    tool.start(TestSupport::binDir() + u"/vellmora-tool"_s, all);
    if (!tool.waitForFinished(180'000)) {
        tool.kill();
        tool.waitForFinished();
        throw std::runtime_error("vellmora-tool did not finish in time");
    }
    // A crash has no useful exit code and is reported as -1, which callers treat like any other
    // failure.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
}

void exportWithTool(const ChatArchive& a, qint64 chatId, const QString& outFile)
{
    const ToolRun run = runTool({u"qvchat-export"_s, a.msgstore, u"--chat"_s, QString::number(chatId), u"--out"_s,
                                 outFile, u"--media-root"_s, a.mediaRoot, u"--phone"_s, u"Pixel 7"_s});
    if (run.exitCode != 0)
        throw std::runtime_error("qvchat-export failed: " + run.output.toStdString());
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace QvchatScreens
