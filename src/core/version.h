#pragma once
#include <QString>

namespace Core {
// The one version text, shown and sent wherever the program names its version.
inline QString appVersion()
{
    return QStringLiteral(VELLMORA_VERSION);
}
inline QString appName()
{
    return QStringLiteral("Vellmora+");
}
} // namespace Core
