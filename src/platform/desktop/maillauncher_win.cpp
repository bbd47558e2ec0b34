#include "platform/desktop/maillauncher_desktop.h"

#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

class WindowsMailLauncher : public DesktopMailLauncher {
public:
    System system() const override { return System::Windows; }
    QString desktopFolder() const override { return profileDesktop(qEnvironmentVariable("USERPROFILE")); }
    // The default value of the program's "App Paths" key, machine-wide first, read through
    // the registry API (no child process).
    std::optional<QString> findProgram(const QString& exe) const override
    {
        for (const QString& root : {u"HKEY_LOCAL_MACHINE"_s, u"HKEY_CURRENT_USER"_s}) {
            const QSettings key(root + u"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"_s + exe,
                                QSettings::NativeFormat);
            QString path = key.value(u"Default"_s).toString().trimmed();
            path.remove(u'"');
            if (!path.isEmpty() && QFileInfo(path).isFile())
                return path;
        }
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<MailLauncher> systemMailLauncher()
{
    return std::make_unique<WindowsMailLauncher>();
}

} // namespace Platform
