#include "core/appdatadir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>
#include <optional>

namespace Core {
namespace {

std::mutex g_mutex;
std::optional<QString> g_chosen;

// Copies the old folder into the new one without overwriting anything and without
// following links; returns false on the first failure.
bool copyOldFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + path.mid(from.size());
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (info.isFile()) {
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                return false;
            if (QFileInfo::exists(target))
                continue;
            if (!QFile::copy(path, target))
                return false;
        }
    }
    return true;
}

} // namespace

QString chooseDataDir(const QString& programDir, const QString& oldDir)
{
    // Installed as a Linux application (bin/ or libexec/vellmora/ beside share/vellmora/, the
    // layouts of the install rules and of the packages), the program keeps its files in the
    // user's folder even where it could write beside itself: as root in /usr/bin, or installed
    // into a prefix in the home.
    for (const char* installed : {"../share/vellmora", "../../share/vellmora"}) {
        if (QFileInfo(QDir(programDir).filePath(QString::fromLatin1(installed))).isDir())
            return oldDir;
    }
    const QString candidate = QDir(programDir).filePath(QStringLiteral("dati"));
    const bool existed = QFileInfo::exists(candidate);
    if (!QDir().mkpath(candidate))
        return oldDir;
    QFile probe(candidate + QStringLiteral("/.scrivibile"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate) || probe.write("ok") != 2) {
        return oldDir;
    }
    probe.close();
    if (!probe.remove())
        return oldDir;
    if (!existed && QFileInfo(oldDir).isDir() && !copyOldFolder(oldDir, candidate))
        return oldDir;
    return candidate;
}

QString appDataDir()
{
    std::lock_guard lock(g_mutex);
    if (g_chosen)
        return *g_chosen;
    const QString override = qEnvironmentVariable("VELLMORA_DATA_DIR");
    if (!override.isEmpty()) {
        QDir().mkpath(override);
        g_chosen = QDir(override).absolutePath();
        return *g_chosen;
    }
    // The per-user folder is asked for first, whether or not it is used.
    QString oldDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (oldDir.isEmpty())
        oldDir = QDir::homePath() + QStringLiteral("/.vellmora");
    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                            : QDir::currentPath();
    QString chosen = chooseDataDir(programDir, oldDir);
    if (chosen == oldDir)
        QDir().mkpath(oldDir);
    g_chosen = chosen;
    return chosen;
}

void resetAppDataDirForTests()
{
    std::lock_guard lock(g_mutex);
    g_chosen.reset();
}

} // namespace Core
