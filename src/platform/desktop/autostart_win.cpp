#include "platform/desktop/autostart.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

const QString RUN_KEY = u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;
const QString VALUE_NAME = u"Vellmora+"_s;

} // namespace

QString autostartCommand()
{
    return u"\""_s + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + u"\" --hidden"_s;
}

void applyAutostart(bool enabled)
{
    QSettings run(RUN_KEY, QSettings::NativeFormat);
    if (enabled)
        run.setValue(VALUE_NAME, autostartCommand());
    else if (run.contains(VALUE_NAME))
        run.remove(VALUE_NAME);
    run.sync();
    if (run.status() != QSettings::NoError)
        Core::Log::e(u"Avvio automatico non attivato: accesso al registro non riuscito"_s);
}

bool isAutostartEnabled()
{
    return QSettings(RUN_KEY, QSettings::NativeFormat).contains(VALUE_NAME);
}

} // namespace Platform
