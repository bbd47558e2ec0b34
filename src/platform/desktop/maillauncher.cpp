#include "platform/desktop/maillauncher.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Platform {

QString profileDesktop(const QString& profile)
{
    for (const QString& candidate : {profile + u"/Desktop"_s, profile + u"/OneDrive/Desktop"_s}) {
        if (QFileInfo(candidate).isDir())
            return QDir::toNativeSeparators(candidate);
    }
    return QDir::toNativeSeparators(profile);
}

} // namespace Platform
