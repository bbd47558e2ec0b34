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

#include <QFile>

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
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Json::object();
    const auto records = parseJson(file.read(MAX_RECORDS_BYTES));
    return records && records->is_object() ? *records : Json::object();
}

void writeRecords(const QString& phoneFolder, const Json& records)
{
    try {
        const RealFolder folder = StorePaths::openStoreFolder(phoneFolder, {}, true);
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

void PartRecords::dropAllBut(const QString& phoneFolder, const QSet<QString>& offered)
{
    if (!fileFacts(StoreLayout(phoneFolder).partRecordsFile()))
        return;
    Json records = readRecords(phoneFolder);
    // Only in folders the backup covered: a backup of some kinds only (data, not WhatsApp)
    // says nothing of the files of other folders.
    QSet<QString> folders;
    for (const QString& path : offered)
        folders.insert(StorePaths::folderOf(path));
    QStringList gone;
    for (auto it = records.begin(); it != records.end(); ++it) {
        const QString relative = fromStd(it.key());
        if (!offered.contains(relative) && folders.contains(StorePaths::folderOf(relative)))
            gone << relative;
    }
    if (gone.isEmpty())
        return;
    for (const QString& relative : std::as_const(gone)) {
        try {
            const RealFolder folder = StorePaths::openStoreFolder(phoneFolder, StorePaths::folderOf(relative), false);
            const QString name = StorePaths::workFileName(relative.section(u'/', -1));
            if (const int error = folder.remove(name); error && fileFacts(folder.path() + u'/' + name))
                Log::e(u"File parziale non rimosso"_s, qt_error_string(error) + u" ("_s + folder.path() + u'/' + name + u')');
        } catch (const VellmoraError& e) {
            Log::e(u"File parziale non rimosso"_s, e.message());
        }
        records.erase(toStd(relative));
    }
    Log::i(u"Rimossi %1 file parziali di file non più presenti sul telefono"_s.arg(gone.size()));
    writeRecords(phoneFolder, records);
}

} // namespace Core::Transfer
