#include "platform/desktop/autostart.h"

#include "core/atomicfile.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

// Where an installation keeps its autostart entry, below a data folder (share/).
const QString INSTALLED_ENTRY = u"vellmora/autostart/vellmora.desktop"_s;

// $XDG_CONFIG_HOME/autostart/vellmora.desktop (XDG Autostart Specification).
QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/vellmora.desktop"_s;
}

// The entry installed with the program, which names the installed program: beside the running
// program first (bin/../share, or libexec/vellmora/../../share for the desktop build the
// server build hands over to), then in the data folders of the system. A program started
// from its build tree thus still starts the installed one at log-on.
std::optional<QByteArray> installedEntry()
{
    const QString dir = QCoreApplication::applicationDirPath();
    QStringList candidates{dir + u"/../share/"_s + INSTALLED_ENTRY, dir + u"/../../share/"_s + INSTALLED_ENTRY};
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << dir + u'/' + INSTALLED_ENTRY;
    for (const QString& path : candidates) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

QByteArray ownEntry()
{
    return (u"[Desktop Entry]\nType=Application\nName=Vellmora+\nExec="_s + u"\""_s
            + QCoreApplication::applicationFilePath()
            + u"\" --hidden"_s
            // Once the program is gone, the entry left in the user's folder does nothing.
            + u"\nTryExec="_s + QCoreApplication::applicationFilePath()
            + u"\nX-GNOME-Autostart-enabled=true\nTerminal=false\n"_s)
        .toUtf8();
}

QByteArray entryText()
{
    return installedEntry().value_or(ownEntry());
}

} // namespace

QString autostartCommand()
{
    for (const QByteArray& line : entryText().split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

void applyAutostart(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            Core::Log::e(u"Avvio automatico: errore"_s, u"non riesco a togliere "_s + path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText()) < 0 || !Core::commitWhole(file))
        Core::Log::e(u"Avvio automatico non attivato: "_s + file.errorString());
}

bool isAutostartEnabled()
{
    return QFile::exists(entryPath());
}

} // namespace Platform
