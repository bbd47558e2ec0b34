#include "core/transfer/storepaths.h"

#include "core/atomicfile.h"
#include "core/diskfull.h"
#include "core/errors.h"
#include "core/filefacts.h"
#include "core/fspath.h"
#include "core/transfer/backupstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

const QString NO_NAME = u"senza_nome"_s;
constexpr qint64 SAME_TIME_SECONDS = 2;
// A folder entry's name: 255 bytes on Linux, 255 UTF-16 units on Windows; UTF-8 never
// takes fewer bytes than UTF-16 takes units, so the byte limit fits both.
constexpr qsizetype MAX_NAME_BYTES = 255;
constexpr qsizetype WORK_NAME_DIGEST_CHARS = 16;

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

// False when a folder of the stored path is a link or cannot be opened (or made).
bool opensStoreFolder(const QString& phoneFolder, const QString& relativeFolder, bool create)
{
    try {
        return StorePaths::openStoreFolder(phoneFolder, relativeFolder, create).isOpen();
    } catch (const FileSystemError&) {
        return false;
    }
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
    const QString work = StorePaths::workFileFor(target);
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
    // Durably: the phone is told the file is stored as soon as this answers true.
    if (renameDurably(work, target) != 0) {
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
    // The common case, a phone's plain path, is checked without splitting and rebuilding it.
    bool plain = !path.isEmpty();
    for (qsizetype start = 0; plain && start <= path.size();) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView segment = QStringView(path).mid(start, end - start);
        plain = keepsFolderName(segment); // which refuses "\\" as well
        start = end + 1;
    }
    if (plain)
        return path;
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
    // The work file beside the name must be free as well: two uploads never share one.
    const auto taken = [&reserved](const QString& path) {
        return isNameTaken(path, reserved) || isNameTaken(workFileFor(path), reserved);
    };
    QString candidate = dir.filePath(name);
    for (int n = 1; taken(candidate); ++n)
        candidate = dir.filePath(numberedName(name, n));
    return candidate;
}

QString StorePaths::numberedName(const QString& name, int n)
{
    if (n == 0)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    return base + u" ("_s + QString::number(n) + u")"_s + extension;
}

QString StorePaths::workFileName(const QString& name)
{
    const QString plain = name + PART_SUFFIX;
    if (plain.toUtf8().size() <= MAX_NAME_BYTES)
        return plain;
    // The digest keeps the short names of two long names apart; the kept head keeps the
    // work file recognisable to a person looking into the folder.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString tail = u'~' + QString::fromLatin1(digest.left(WORK_NAME_DIGEST_CHARS)) + PART_SUFFIX;
    qsizetype room = MAX_NAME_BYTES - tail.size();
    QString head;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qsizetype units = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString character = name.mid(i, units);
        const qsizetype bytes = character.toUtf8().size();
        if (bytes > room)
            break;
        head += character;
        room -= bytes;
        i += units - 1;
    }
    return head + tail;
}

QString StorePaths::workFileFor(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.left(slash + 1) + workFileName(path.mid(slash + 1));
}

Platform::RealFolder StorePaths::openStoreFolder(const QString& phoneFolder, const QString& relativeFolder, bool create)
{
    const QString clean = QDir::cleanPath(phoneFolder);
    const qsizetype slash = clean.lastIndexOf(u'/');
    QString base = slash < 0 ? u"."_s : clean.left(slash);
    if (base.isEmpty() || base.endsWith(u':'))
        base = clean.left(slash + 1); // "/" or a drive's root
    QStringList segments{clean.mid(slash + 1)};
    segments += relativeFolder.split(u'/', Qt::SkipEmptyParts);
    if (create)
        QDir().mkpath(base); // the backup root is the user's choice: made as it is
    auto folder = Platform::RealFolder::open(base, segments,
                                             create ? Platform::RealFolder::Create::Missing
                                                    : Platform::RealFolder::Create::No);
    if (!folder.isOpen()) {
        const QString message = Platform::RealFolder::isLinkRefusal(folder.error())
                                    ? u"Il percorso passa per un collegamento o per un file: rifiutato"_s
                                    : u"Impossibile aprire la cartella"_s;
        throw FileSystemError(message, folder.path(), folder.error());
    }
    return folder;
}

bool StorePaths::isRealStoreFolder(const QString& phoneFolder, const QString& relativeFolder)
{
    return opensStoreFolder(phoneFolder, relativeFolder, false);
}

bool RealFolderMemo::isReal(const QString& phoneFolder, const QString& relativeFolder)
{
    const QString key = phoneFolder + u'\n' + relativeFolder;
    const auto known = m_known.constFind(key);
    if (known != m_known.constEnd())
        return *known;
    const bool real = StorePaths::isRealStoreFolder(phoneFolder, relativeFolder);
    m_known.insert(key, real);
    return real;
}

QString StorePaths::folderOf(const QString& relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    return slash < 0 ? QString() : relativePath.left(slash);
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
    return isDiskFullCode(fsError->osError());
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

void StorePaths::setHardLinkHookForTests(std::function<bool()> hook)
{
    hardLinkHook() = std::move(hook);
}

bool StorePaths::linkFromOtherVersion(const QString& target, qint64 size, const std::optional<QDateTime>& modified)
{
    const auto source = otherVersionOf(target, size, modified);
    return source && linkOtherVersion(*source, target, modified);
}

namespace {

// The parts of a target inside "Backup WhatsApp": the phone folder, "Backup WhatsApp/<label>",
// the stamp and the rest; none when the target lies elsewhere.
struct VersionedPath {
    QString phoneFolder;
    QString label;
    QString stamp;
    QString rest;
};

std::optional<VersionedPath> versionedPathOf(const QString& target)
{
    const QStringList segments = QDir::fromNativeSeparators(target).split(u'/');
    const qsizetype at = segments.indexOf(WHATSAPP_FOLDER);
    if (at < 1 || segments.size() - at - 1 < 3)
        return std::nullopt;
    return VersionedPath{segments.mid(0, at).join(u'/'), segments.mid(at, 2).join(u'/'), segments.at(at + 2),
                         segments.mid(at + 3).join(u'/')};
}

} // namespace

std::optional<QString> StorePaths::otherVersionOf(const QString& target, qint64 size,
                                                  const std::optional<QDateTime>& modified)
{
    const auto parts = versionedPathOf(target);
    // Every folder read or written below the phone folder is a real one: a link planted
    // there never makes the store read or link files from elsewhere.
    if (!parts || !isRealStoreFolder(parts->phoneFolder, parts->label))
        return std::nullopt;
    const QString labelFolder = parts->phoneFolder + u'/' + parts->label;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(toFsPath(labelFolder), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec))
            continue;
        const QString day = QString::fromStdU16String(it->path().filename().u16string());
        if (day == parts->stamp)
            continue;
        const QString candidate = labelFolder + u'/' + day + u'/' + parts->rest;
        if (isRealStoreFolder(parts->phoneFolder, folderOf(parts->label + u'/' + day + u'/' + parts->rest))
            && sameFile(candidate, size, modified))
            return candidate;
    }
    return std::nullopt;
}

bool StorePaths::linkOtherVersion(const QString& source, const QString& target, const std::optional<QDateTime>& modified)
{
    const auto parts = versionedPathOf(target);
    if (!parts
        || !opensStoreFolder(parts->phoneFolder, folderOf(parts->label + u'/' + parts->stamp + u'/' + parts->rest),
                             true))
        return false;
    return linkOrCopyReplacing(source, target, modified);
}

} // namespace Core::Transfer
