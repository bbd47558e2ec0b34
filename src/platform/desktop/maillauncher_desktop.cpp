#include "platform/desktop/maillauncher_desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>

namespace Platform {

bool DesktopMailLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool DesktopMailLauncher::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void DesktopMailLauncher::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace Platform
