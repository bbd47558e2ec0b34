#include "platform/autostart.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

// $XDG_CONFIG_HOME/autostart/vellmora.desktop (XDG Autostart Specification).
QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/vellmora.desktop"_s;
}

} // namespace

QString autostartCommand()
{
    return u"\""_s + QCoreApplication::applicationFilePath() + u"\" --hidden"_s;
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
    const QString entry = u"[Desktop Entry]\nType=Application\nName=Vellmora+\nExec="_s + autostartCommand()
                          + u"\nX-GNOME-Autostart-enabled=true\nTerminal=false\n"_s;
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        Core::Log::e(u"Avvio automatico non attivato: "_s + file.errorString());
}

bool isAutostartEnabled()
{
    return QFile::exists(entryPath());
}

} // namespace Platform
