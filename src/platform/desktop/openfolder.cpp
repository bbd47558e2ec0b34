#include "platform/desktop/openfolder.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Platform {

OpenFailure openFolder(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return OpenFailure::Missing;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? OpenFailure::None : OpenFailure::NoProgram;
}

} // namespace Platform
