#include "platform/desktop/maillauncher_desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {
namespace {

class LinuxMailLauncher : public DesktopMailLauncher {
public:
    System system() const override { return System::Linux; }
    QString desktopFolder() const override
    {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
    }
    std::optional<QString> findProgram(const QString& exe) const override
    {
        const QString path = QStandardPaths::findExecutable(exe);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }
};

} // namespace

std::unique_ptr<MailLauncher> systemMailLauncher()
{
    return std::make_unique<LinuxMailLauncher>();
}

} // namespace Platform
