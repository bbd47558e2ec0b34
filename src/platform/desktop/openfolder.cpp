#include "platform/desktop/openfolder.h"

#include <QDesktopServices>
#include <QUrl>

namespace Platform {

void openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace Platform
