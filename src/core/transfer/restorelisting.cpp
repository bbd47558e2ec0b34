/*
 * Turns folders of the backup store into the JSON answers of the restore routes. Files are
 * gathered by one recursive walk that skips links and sorts by relative path; the index, the file
 * listing and the version sizes all use it. The index joins each file on disk with what the
 * phone's index entry says of it, then packs the JSON with gzip. No state is kept between calls,
 * and the disk decides which files appear: an index entry without a file yields no row.
 */
#include "core/transfer/restorelisting.h"

#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/transfer/backupstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

const QString PHONE_STORAGE = u"/storage/emulated/0/"_s;
// Hidden is needed so that files with a leading dot are found too.
constexpr QDir::Filters REGULAR_FILES = QDir::Files | QDir::NoSymLinks | QDir::Hidden;

// Regular files below folder, links neither listed nor followed, relative to base, sorted.
QList<QPair<QString, QFileInfo>> regularFilesBelow(const QString& folder, const QString& base)
{
    QList<QPair<QString, QFileInfo>> out;
    // Paths are made relative to base, which may lie above folder: with base /b/phone, the file
    // /b/phone/DCIM/a.jpg becomes DCIM/a.jpg.
    const QDir baseDir(base);
    QDirIterator it(folder, REGULAR_FILES, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out.append({QDir::fromNativeSeparators(baseDir.relativeFilePath(info.filePath())), info});
    }
    // The iterator promises no order, so sorting is what makes the answer the same from one call
    // to the next.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

} // namespace

bool RestoreListing::isStoreInternal(const QString& relativePath)
{
    // Only the first path part is tested for reserved names: ".vellmora-x/a" is internal,
    // "DCIM/.vellmora-x" is not. The unfinished-file suffix counts at any depth.
    const QString first = relativePath.section(u'/', 0, 0);
    return isSpecialFolder(first) || first.startsWith(u".vellmora"_s) || relativePath.endsWith(PART_SUFFIX);
}

QString RestoreListing::inSharedStorage(const QString& relativePath)
{
    return PHONE_STORAGE + relativePath;
}

RestoreIndex RestoreListing::buildIndex(const QString& phoneFolder, const IndexLookup& lookup)
{
    Json files = Json::array();
    // A folder that does not exist gives a valid index with a count of 0, not an error.
    if (QFileInfo(phoneFolder).isDir()) {
        for (const auto& [stored, info] : regularFilesBelow(phoneFolder, phoneFolder)) {
            if (isStoreInternal(stored))
                continue;
            const IndexEntry* entry = lookup(stored);
            // Path and time fall back separately: an entry with a path but no time keeps its path
            // and takes the file's own time. A file without an entry uses both fallbacks.
            const auto original = entry ? entry->phonePath : std::nullopt;
            const auto modified = entry ? entry->modified : std::nullopt;
            Json row = Json::object();
            row["stored"] = toStd(stored);
            row["original"] = toStd(original.value_or(inSharedStorage(stored)));
            row["size"] = info.size();
            row["modified"] = toStd(modified.value_or(utcIsoText(info.lastModified())));
            files.push_back(std::move(row));
        }
    }
    RestoreIndex result;
    // Must come before the next line, which moves the list away.
    result.count = static_cast<qint64>(files.size());
    result.gzipped = gzipBytes(dumpJson(Json{{"files", std::move(files)}}));
    return result;
}

Json RestoreListing::files(const QString& phoneFolder, const QString& folder)
{
    Json files = Json::array();
    for (const auto& [path, info] : regularFilesBelow(folder, phoneFolder)) {
        // Only unfinished files are left out here; unlike the index, this listing does not hide
        // the store's own folders.
        if (path.endsWith(PART_SUFFIX))
            continue;
        files.push_back(
            Json{{"path", toStd(path)}, {"size", info.size()}, {"modified", toStd(utcIsoText(info.lastModified()))}});
    }
    return Json{{"files", std::move(files)}};
}

Json RestoreListing::versions(const QString& folder)
{
    // The folder's own name labels each of its versions; the subfolder's name is the stamp.
    const QString label = QFileInfo(folder).fileName();
    Json versions = Json::array();
    const QFileInfoList children = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks
                                                                  | QDir::Hidden,
                                                              QDir::Name);
    for (const QFileInfo& child : children) {
        qint64 bytes = 0;
        for (const auto& [path, info] : regularFilesBelow(child.filePath(), child.filePath())) {
            if (!path.endsWith(PART_SUFFIX))
                bytes += info.size();
        }
        // A name that is no real stamp (month 13) falls back to the folder's time.
        const QDateTime when = parseStamp(child.fileName()).value_or(child.lastModified());
        versions.push_back(Json{{"label", toStd(label)},
                                {"stamp", toStd(child.fileName())},
                                {"when", toStd(when.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s))},
                                {"bytes", bytes}});
    }
    return Json{{"versions", std::move(versions)}};
}

Json RestoreListing::emptyAnswer()
{
    // Carries the keys of all three list modes, so a phone finds an empty list under the key it
    // looks for.
    return Json{{"versions", Json::array()}, {"files", Json::array()}, {"apps", Json::array()}};
}

QByteArray gzipBytes(const QByteArray& bytes, int level)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    constexpr int GZIP_WINDOW_BITS = 15 + 16;
    constexpr int MEMORY_LEVEL = 8;
    if (deflateInit2(&zs, level, Z_DEFLATED, GZIP_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw VellmoraError(u"Compressione non riuscita"_s);
    QByteArray out;
    // With the bound of the worst case as buffer size, one deflate call with Z_FINISH can complete
    // the stream, so no loop is needed. The bound depends on the settings made by deflateInit2,
    // hence this order.
    out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(bytes.size()))));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype written = static_cast<qsizetype>(zs.total_out);
    // Freed before the result is checked, so that the throw below leaks nothing.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw VellmoraError(u"Compressione non riuscita"_s);
    out.resize(written);
    return out;
}

} // namespace Core::Transfer
