#include "platform/maillauncher.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace Platform {
namespace {

class LinuxMailLauncher : public MailLauncher {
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
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    void setClipboardText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

} // namespace

std::unique_ptr<MailLauncher> systemMailLauncher()
{
    return std::make_unique<LinuxMailLauncher>();
}

} // namespace Platform
