#pragma once
// Builds small backup stores of dated WhatsApp versions for the retention tests.
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <filesystem>

namespace RetentionTest {

inline QString stampName(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
}

// Sets a folder's modification time, as if this PC had last written it then.
inline void setFolderTime(const QString& path, const QDateTime& when)
{
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto age = std::chrono::milliseconds(when.msecsTo(QDateTime::currentDateTime()));
    std::filesystem::last_write_time(std::filesystem::path(path.toStdString()), now - age);
}

// Creates phone/"Backup WhatsApp"/label/version with a message database of the given size.
// The folder gets the stamp's time as its modification time unless pcTime is given.
inline QString makeVersion(const QString& root, const QString& phone, const QString& label, const QString& version,
                           qsizetype dbSize = 10, const QDateTime& pcTime = {})
{
    const QString dir = root + u'/' + phone + QStringLiteral("/Backup WhatsApp/") + label + u'/' + version;
    TestSupport::writeFile(dir + QStringLiteral("/Databases/msgstore.db.crypt15"), QByteArray(dbSize, 'm'));
    TestSupport::writeFile(dir + QStringLiteral("/Media/photo.jpg"), QByteArray(100, 'p'));
    QDateTime t = pcTime;
    if (!t.isValid())
        t = QDateTime::fromString(version.left(16), QStringLiteral("yyyy-MM-dd HH.mm"));
    if (t.isValid())
        setFolderTime(dir, t);
    return dir;
}

} // namespace RetentionTest
