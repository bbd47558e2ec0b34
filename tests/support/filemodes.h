#pragma once
// File and folder modes in the tests of private files.
#include <QFile>
#include <QString>

namespace TestSupport {

// Whether the group or other users have any access to the file or folder (POSIX modes).
inline bool othersCanAccess(const QString& path)
{
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
    return (QFile::permissions(path) & others) != 0;
}

} // namespace TestSupport
