#include "core/transfer/storepaths.h"

#include "core/errors.h"
#include "core/filefacts.h"
#include "core/fspath.h"
#include "core/transfer/backupstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>

#include <array>
#include <chrono>
#include <cerrno>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

const QString NO_NAME = u"senza_nome"_s;
constexpr qint64 SAME_TIME_SECONDS = 2;
// Windows ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL, POSIX ENOSPC.
constexpr std::array<int, 3> DISK_FULL_CODES = {112, 39, 28};

QStringList segmentsOf(const QString& path)
{
    QStringList segments;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'/' || path[i] == u'\\') {
            if (i > start)
                segments.append(path.mid(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

bool isNameTaken(const QString& path, const QSet<QString>& reserved)
{
    if (reserved.contains(path))
        return true;
    // A name the file system refuses (too long) is not taken: numbering would only make
    // it longer, and writing it fails with a clear error.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(toFsPath(path), ec);
    return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::function<bool()>& hardLinkHook()
{
    static std::function<bool()> hook;
    return hook;
}

// Links (or, where the file system cannot link, copies) through a ".part" sibling renamed
// over the target: the target is never seen half-written, and an existing target or link
// there is replaced, never written through.
bool linkOrCopyReplacing(const QString& from, const QString& target, const std::optional<QDateTime>& modified)
{
    const QString work = target + PART_SUFFIX;
    std::error_code ec;
    std::filesystem::remove(toFsPath(work), ec);
    if (hardLinkHook() && !hardLinkHook()())
        ec = std::make_error_code(std::errc::operation_not_permitted);
    else
        std::filesystem::create_hard_link(toFsPath(from), toFsPath(work), ec);
    if (ec) {
        if (!QFile::copy(from, work))
            return false;
        if (modified)
            StorePaths::setModified(work, *modified);
    }
    std::filesystem::rename(toFsPath(work), toFsPath(target), ec);
    if (ec) {
        std::filesystem::remove(toFsPath(work), ec);
        return false;
    }
    return true;
}

} // namespace


QString StorePaths::safeName(const QString& name)
{
    const QString safe = safeFolderName(name);
    return safe.isEmpty() || safe == u"."_s || safe == u".."_s ? NO_NAME : safe;
}

QString StorePaths::safeRelativePath(const QString& path)
{
    QStringList out;
    for (const QString& segment : segmentsOf(path)) {
        if (segment == u"."_s || segment == u".."_s)
            continue;
        out.append(safeName(segment));
    }
    return out.join(u'/');
}

QString StorePaths::freeName(const QString& folder, const QString& name, const QSet<QString>& reserved)
{
    const QDir dir(folder);
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    QString candidate = dir.filePath(name);
    // The work file beside the name must be free as well: two uploads never share one.
    const auto taken = [&reserved](const QString& path) {
        return isNameTaken(path, reserved) || isNameTaken(path + PART_SUFFIX, reserved);
    };
    for (int n = 1; taken(candidate); ++n)
        candidate = dir.filePath(base + u" ("_s + QString::number(n) + u")"_s + extension);
    return candidate;
}

QString StorePaths::randomId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

bool StorePaths::sameFile(const QString& path, qint64 size, const std::optional<QDateTime>& modified)
{
    // Called for every offered file: one lstat, and times compared as instants without
    // the time-zone look-ups of local QDateTime values.
    const std::optional<FileFacts> stored = fileFacts(path);
    if (!stored || stored->type != FileFacts::Type::File || stored->size != size)
        return false;
    if (!modified)
        return true;
    if (!modified->isValid())
        return false;
    const qint64 seconds = (modified->toMSecsSinceEpoch() - stored->modifiedMs) / 1000;
    return seconds >= -SAME_TIME_SECONDS && seconds <= SAME_TIME_SECONDS;
}

bool StorePaths::isDiskFull(const std::exception& error)
{
    const auto* fsError = dynamic_cast<const FileSystemError*>(&error);
    if (!fsError)
        return false;
    return std::find(DISK_FULL_CODES.begin(), DISK_FULL_CODES.end(), fsError->osError()) != DISK_FULL_CODES.end();
}

bool StorePaths::isLink(const QString& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(toFsPath(path), ec).type() == std::filesystem::file_type::symlink;
}

bool StorePaths::setModified(const QString& path, const QDateTime& modified)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(modified, QFileDevice::FileModificationTime);
}

void StorePaths::setHardLinkHookForTests(std::function<bool()> hook) { hardLinkHook() = std::move(hook); }

bool StorePaths::linkFromOtherVersion(const QString& target, qint64 size, const std::optional<QDateTime>& modified)
{
    const QStringList segments = QDir::fromNativeSeparators(target).split(u'/');
    const qsizetype at = segments.indexOf(WHATSAPP_FOLDER);
    if (at < 0 || segments.size() - at - 1 < 3)
        return false;
    const QString stamp = segments.at(at + 2);
    const QString labelFolder = segments.mid(0, at + 2).join(u'/');
    const QString rest = segments.mid(at + 3).join(u'/');
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(toFsPath(labelFolder), ec)))
        return false;

    std::optional<QString> source;
    for (std::filesystem::directory_iterator it(toFsPath(labelFolder), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec))
            continue;
        const QString day = QString::fromStdU16String(it->path().filename().u16string());
        if (day == stamp)
            continue;
        const QString candidate = labelFolder + u'/' + day + u'/' + rest;
        if (sameFile(candidate, size, modified)) {
            source = candidate;
            break;
        }
    }
    if (!source)
        return false;

    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    return linkOrCopyReplacing(*source, target, modified);
}

} // namespace Core::Transfer
