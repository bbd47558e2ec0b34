#include "core/transfer/partrecords.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/filefacts.h"
#include "core/isodatetime.h"
#include "core/jsonutil.h"
#include "core/log.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/storelayout.h"
#include "core/transfer/storepaths.h"
#include "core/fspath.h"

#include <QFile>
#include <QHash>

#include <filesystem>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

using Platform::RealFolder;

// Far more than the records of every work file a phone can leave behind.
constexpr qint64 MAX_RECORDS_BYTES = 16 * 1024 * 1024;

Json readRecords(const QString& phoneFolder)
{
    if (!StorePaths::isRealStoreFolder(phoneFolder, {}))
        return Json::object();
    const RealFolder folder = StorePaths::openStoreFolder(phoneFolder, {}, false);
    int error = 0;
    const int fd = folder.openFile(PART_RECORDS_FILE_NAME, RealFolder::Access::Read, &error);
    QFile file;
    // From here the QFile owns the descriptor and closes it on every later return.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Json::object();
    // A longer file is cut at the limit; an object cut short does not parse and so counts as no
    // records.
    const auto records = parseJson(file.read(MAX_RECORDS_BYTES));
    return records && records->is_object() ? *records : Json::object();
}

void writeRecords(const QString& phoneFolder, const Json& records)
{
    try {
        const RealFolder folder = StorePaths::openStoreFolder(phoneFolder, {}, true);
        // Dropping the last record deletes the file, which lets forget() stop at its first check
        // again.
        if (records.empty())
            folder.remove(PART_RECORDS_FILE_NAME);
        else
            writeFileAtomically(folder.path() + u'/' + PART_RECORDS_FILE_NAME, dumpJson(records));
    } catch (const VellmoraError& e) {
        Log::e(u"Registro dei file parziali non aggiornato"_s, e.message());
    }
}

Json recordOf(qint64 size, const std::optional<QDateTime>& modified)
{
    Json record = {{"s", size}};
    // An upload without a time has no "m" key, so {"s":10} never equals a record of the same size
    // that has one.
    if (modified)
        record["m"] = toStd(utcIsoText(*modified));
    return record;
}

} // namespace

bool PartRecords::belongsTo(const QString& phoneFolder, const QString& relativePath, qint64 size,
                            const std::optional<QDateTime>& modified)
{
    const Json records = readRecords(phoneFolder);
    const auto it = records.find(toStd(relativePath));
    return it != records.end() && *it == recordOf(size, modified);
}

void PartRecords::remember(const QString& phoneFolder, const QString& relativePath, qint64 size,
                           const std::optional<QDateTime>& modified)
{
    Json records = readRecords(phoneFolder);
    const Json record = recordOf(size, modified);
    const auto it = records.find(toStd(relativePath));
    // An identical record is already stored: skip the rewrite.
    if (it != records.end() && *it == record)
        return;
    records[toStd(relativePath)] = record;
    writeRecords(phoneFolder, records);
}

void PartRecords::forget(const QString& phoneFolder, const QString& relativePath)
{
    // Called twice for every stored file, while a records file exists only after a failed
    // upload: one lstat settles the common case. When it finds a file, the folders are
    // still checked on the way to it as before.
    if (!fileFacts(StoreLayout(phoneFolder).partRecordsFile()))
        return;
    Json records = readRecords(phoneFolder);
    if (records.erase(toStd(relativePath)) > 0)
        writeRecords(phoneFolder, records);
}

namespace {

// "Backup WhatsApp/<label>" and the day's stamp of a stored WhatsApp backup file.
std::optional<std::pair<QString, QString>> whatsAppDayOf(const QString& relative)
{
    const QStringList segments = relative.split(u'/');
    if (segments.size() < 4 || segments.at(0) != WHATSAPP_FOLDER)
        return std::nullopt;
    return std::pair(segments.at(0) + u'/' + segments.at(1), segments.at(2));
}

// The stored paths of the work files below the days of a label folder other than `kept`,
// reached through real folders only (a link is neither followed nor listed).
QStringList workFilesOfOtherDays(const QString& phoneFolder, const QString& label, const QSet<QString>& kept)
{
    QStringList found;
    if (!StorePaths::isRealStoreFolder(phoneFolder, label))
        return found;
    const std::filesystem::path labelPath = toFsPath(phoneFolder + u'/' + label);
    std::error_code ec;
    for (std::filesystem::directory_iterator day(labelPath, ec), end; !ec && day != end; day.increment(ec)) {
        const QString stamp = QString::fromStdU16String(day->path().filename().u16string());
        if (kept.contains(stamp) || day->is_symlink(ec) || !day->is_directory(ec))
            continue;
        std::error_code walkError;
        for (std::filesystem::recursive_directory_iterator it(day->path(), walkError), last; !walkError && it != last;
             it.increment(walkError)) {
            const QString name = QString::fromStdU16String(it->path().filename().u16string());
            std::error_code typeError;
            if (!name.endsWith(PART_SUFFIX) || it->is_symlink(typeError) || !it->is_regular_file(typeError))
                continue;
            const QString relative = QString::fromStdU16String(it->path().lexically_relative(labelPath).u16string());
            found << label + u'/' + relative.chopped(PART_SUFFIX.size());
        }
    }
    return found;
}

} // namespace

void PartRecords::dropAllBut(const QString& phoneFolder, const QSet<QString>& offered, const BackupIndex& index,
                             const QSet<QString>& busy)
{
    // Only in folders the backup covered: a backup of some kinds only (data, not WhatsApp)
    // says nothing of the files of other folders.
    QSet<QString> folders;
    QHash<QString, QSet<QString>> days; // WhatsApp label folder -> the days offered
    for (const QString& path : offered) {
        folders.insert(StorePaths::folderOf(path));
        if (const auto day = whatsAppDayOf(path))
            days[day->first].insert(day->second);
    }
    Json records = fileFacts(StoreLayout(phoneFolder).partRecordsFile()) ? readRecords(phoneFolder) : Json::object();
    QSet<QString> gone;
    for (auto it = records.begin(); it != records.end(); ++it) {
        const QString relative = fromStd(it.key());
        const auto day = whatsAppDayOf(relative);
        const bool otherDay = day && days.contains(day->first) && !days[day->first].contains(day->second);
        if (!offered.contains(relative) && (folders.contains(StorePaths::folderOf(relative)) || otherDay))
            gone.insert(relative);
    }
    // A day the phone no longer has is never offered again: its work files, recorded or not
    // (a PC stopped during a small file leaves one without a record), would stay for good.
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        for (const QString& relative : workFilesOfOtherDays(phoneFolder, it.key(), it.value()))
            gone.insert(relative);
    }
    int removed = 0;
    bool recordsChanged = false;
    for (const QString& relative : std::as_const(gone)) {
        const QString target = phoneFolder + u'/' + relative;
        const QString name = StorePaths::workFileName(relative.section(u'/', -1));
        const auto work = fileFacts(StorePaths::workFileFor(target));
        const IndexEntry* entry = index.find(relative);
        const bool whole = work && entry && entry->size == work->size;
        if (busy.contains(target) || whole)
            continue;
        recordsChanged = records.erase(toStd(relative)) > 0 || recordsChanged;
        if (!work)
            continue;
        try {
            const RealFolder folder = StorePaths::openStoreFolder(phoneFolder, StorePaths::folderOf(relative), false);
            if (const int error = folder.remove(name); error && fileFacts(folder.path() + u'/' + name))
                Log::e(u"File parziale non rimosso"_s,
                       qt_error_string(error) + u" ("_s + folder.path() + u'/' + name + u')');
            else
                ++removed;
        } catch (const VellmoraError& e) {
            Log::e(u"File parziale non rimosso"_s, e.message());
        }
    }
    if (removed > 0)
        Log::i(u"Rimossi %1 file parziali di file non più presenti sul telefono"_s.arg(removed));
    if (recordsChanged)
        writeRecords(phoneFolder, records);
}

} // namespace Core::Transfer
