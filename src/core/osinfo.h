#pragma once
#include <QString>
#include <QSysInfo>

namespace Core {
// The running system's short name as the log's start line and descriptors use it
// ("windows" or "linux"), and its human-readable version.
inline QString osName()
{
    const QString kernel = QSysInfo::kernelType();
    return kernel == QStringLiteral("winnt") ? QStringLiteral("windows") : kernel;
}
inline QString osVersion()
{
    return QSysInfo::prettyProductName();
}
// The model that the PC's descriptor names: "Windows", "Linux".
inline QString osModel()
{
    QString os = osName();
    if (!os.isEmpty())
        os[0] = os[0].toUpper();
    return os;
}
} // namespace Core
