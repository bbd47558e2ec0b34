/*
 * Compares backup copies with their index and keeps a record of the outcome. verifyStore first
 * gathers, for each phone folder, the index entries that carry a digest and the sample to read, so
 * that the byte total is known before any reading starts. A Walk then sets the entries against the
 * disk and fills one shared report; files outside the sample are still tested for existence.
 * saveLastStoreCheck writes a shortened report as JSON, and lastStoreCheck reads it back.
 */
#include "core/transfer/storeverify.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/transfer/backupindex.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/storelayout.h"
#include "core/transfer/streamdigest.h"
#include "core/translations.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

// One index line that can be checked. A size of -1 means the index gives none; no file on disk
// matches it, so a sampled one counts as changed without being read.
struct Expected {
    QString path;
    qint64 size = -1;
    QByteArray digest;
};

// Stored files as the readers see them: no index or work files, nothing moved aside.
bool isStoredFile(const QString& relative)
{
    // The path is relative, so the first test concerns names at the top of the phone folder, while
    // the suffix counts at any depth. The added slash spares a file whose name merely begins like
    // the folder's.
    return !relative.startsWith(u".vellmora"_s) && !relative.endsWith(PART_SUFFIX)
           && !relative.startsWith(REMOVED_DUPLICATES_FOLDER + u'/');
}

QStringList storedFiles(const QString& phoneFolder)
{
    QStringList files;
    const QDir base(phoneFolder);
    // Without Hidden, hidden files would go unreported; links are left out, and the iterator does
    // not descend into linked folders.
    QDirIterator it(phoneFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        if (isStoredFile(relative))
            files.append(relative);
    }
    // The iterator promises no order; sorting makes two runs list their findings alike.
    files.sort();
    return files;
}

// The dated version folder of a WhatsApp backup or a messages export that holds `relative`;
// empty for other files. The retention and the user delete such versions as a whole,
// leaving their index lines behind: a version that is gone entirely is not damage.
QString versionFolderOf(const QString& relative)
{
    const QStringList segments = relative.split(u'/');
    // A segment must follow the stamp, so a file that is itself named like a stamp is no version.
    // Four segments a/b/stamp/file give a/b/stamp; a messages path needs three and gives its first
    // two.
    if (segments.size() >= 4 && segments[0] == WHATSAPP_FOLDER && parseStamp(segments[2]))
        return segments.mid(0, 3).join(u'/');
    if (segments.size() >= 3 && segments[0] == MESSAGES_FOLDER && parseStamp(segments[1]))
        return segments.mid(0, 2).join(u'/');
    return {};
}

// An index that cannot be opened gives an empty list, so all the stored files of that phone come
// out as unverified.
std::vector<Expected> expectedOf(const QString& phoneFolder)
{
    QFile file(StoreLayout(phoneFolder).indexFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const BackupIndex index = BackupIndex::parse(file.readAll());
    std::vector<Expected> expected;
    for (const auto& [path, entry] : index.entries()) {
        // An entry marked as removed is not expected on disk, so its absence is no finding; if the
        // file is there after all, it is listed as unverified.
        if (entry.digest && entry.removal.value_or(QString()).isEmpty())
            expected.push_back(Expected{path, entry.size.value_or(-1), *entry.digest});
    }
    return expected;
}

// Keeps references to the report and the options, so both must outlive it.
class Walk {
public:
    Walk(StoreVerifyReport& report, const StoreVerifyOptions& options) : m_report(report), m_options(options) {}

    // The callback is asked afresh each time and its answer is not remembered: once it says true
    // it must go on doing so, or a half-read file would be counted as changed.
    bool stopped() const { return m_options.stop && m_options.stop(); }

    // bytesDone runs on from one phone to the next. A stop returns at once, keeping the counts so
    // far and skipping the search for unverified files.
    void phone(const QString& name, const QString& phoneFolder, qint64& bytesDone, qint64 bytesTotal,
               const std::vector<Expected>& expected, const std::set<QString>& sampled)
    {
        std::set<QString> withDigest;
        for (const Expected& e : expected) {
            // Noted before the sample is consulted, so that a file with a digest that is not read
            // this time is not listed as unverified.
            withDigest.insert(e.path);
            if (stopped())
                return;
            const QString path = phoneFolder + u'/' + e.path;
            const QFileInfo info(path);
            // A link counts as missing even when its target exists: the store's own copy is no
            // longer there.
            if (!info.exists() || info.isSymLink()) {
                const QString version = versionFolderOf(e.path);
                // Only a version folder that is gone entirely excuses the file; one file lost from
                // a version still present is reported.
                if (!info.isSymLink() && !version.isEmpty() && !QFileInfo::exists(phoneFolder + u'/' + version))
                    continue;
                add(name, e.path, StoreVerifyReport::Kind::Missing);
                continue;
            }
            if (!sampled.contains(e.path))
                continue;
            ++m_report.checked;
            const qint64 before = bytesDone;
            // A different size already proves the change, so the read is spared. A file that
            // cannot be opened or read to its end also gives no digest and counts as changed.
            const auto digest = info.size() == e.size ? digestOf(path, bytesDone, bytesTotal) : std::nullopt;
            // Advances by the size counted in bytesTotal, whatever was really read: if a 100-byte
            // file fails after 40 bytes, the progress still moves by 100.
            bytesDone = before + std::max<qint64>(e.size, 0);
            // A stop also leaves the digest empty; without this test the interrupted file would be
            // reported as changed.
            if (stopped())
                return;
            if (digest && *digest == e.digest)
                ++m_report.intact;
            else
                add(name, e.path, StoreVerifyReport::Kind::Changed);
        }
        for (const QString& relative : storedFiles(phoneFolder)) {
            if (!withDigest.contains(relative))
                add(name, relative, StoreVerifyReport::Kind::Unverified);
        }
    }

private:
    std::optional<QByteArray> digestOf(const QString& path, qint64& bytesDone, qint64 bytesTotal)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return std::nullopt;
        return StreamDigest::of(
            file.size(),
            [&](char* data, qint64 max) {
                const qint64 got = file.read(data, max);
                if (got > 0) {
                    bytesDone += got;
                    if (m_options.progress && bytesTotal > 0)
                        m_options.progress(double(bytesDone) / double(bytesTotal));
                }
                return got;
            },
            m_options.stop);
    }

    // The one place that adds findings, so that the counters and the list stay in step.
    void add(const QString& phone, const QString& path, StoreVerifyReport::Kind kind)
    {
        switch (kind) {
        case StoreVerifyReport::Kind::Missing: ++m_report.missing; break;
        case StoreVerifyReport::Kind::Changed: ++m_report.changed; break;
        case StoreVerifyReport::Kind::Unverified: ++m_report.unverified; break;
        }
        m_report.findings.append({phone, path, kind});
    }

    StoreVerifyReport& m_report;
    const StoreVerifyOptions& m_options;
};

// The share of files read: every file at 100 %, else a random pick of that share.
std::set<QString> sampleOf(const std::vector<Expected>& expected, int percent)
{
    std::set<QString> picked;
    for (const Expected& e : expected) {
        // bounded(100) gives 0 to 99, so 0 % picks nothing and 25 % accepts 0 to 24. Each file is
        // drawn on its own, so the share really read varies around the percentage.
        if (percent >= 100 || int(QRandomGenerator::global()->bounded(100)) < percent)
            picked.insert(e.path);
    }
    return picked;
}

} // namespace

// These words are stored in the record and matched by fromJson; after a change, older records
// would read as unverified.
QString StoreVerifyReport::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Missing: return u"missing"_s;
    case Kind::Changed: return u"changed"_s;
    case Kind::Unverified: return u"unverified"_s;
    }
    return {};
}

QList<StoreVerifyReport::Finding> StoreVerifyReport::damage() const
{
    QList<Finding> damaged;
    for (const Finding& f : findings) {
        if (f.kind != Kind::Unverified)
            damaged.append(f);
    }
    return damaged;
}

// lastFull is left out here; saveLastStoreCheck adds it, since it may come from an earlier record.
Json StoreVerifyReport::toJson() const
{
    Json list = Json::array();
    for (const Finding& f : findings)
        list.push_back(Json{{"phone", toStd(f.phone)}, {"path", toStd(f.path)}, {"problem", toStd(kindName(f.kind))}});
    return Json{{"when", toStd(IsoDateTime(when).toString())},
                {"checked", checked},
                {"intact", intact},
                {"missing", missing},
                {"changed", changed},
                {"unverified", unverified},
                {"stopped", stopped},
                {"sample", samplePercent},
                {"files", std::move(list)}};
}

std::optional<StoreVerifyReport> StoreVerifyReport::fromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto when = IsoDateTime::parse(jsonString(j, "when"));
    if (!when)
        return std::nullopt;
    StoreVerifyReport report;
    report.when = when->dateTime();
    report.checked = jsonInt(j, "checked");
    report.intact = jsonInt(j, "intact");
    report.missing = jsonInt(j, "missing");
    report.changed = jsonInt(j, "changed");
    report.unverified = jsonInt(j, "unverified");
    report.stopped = jsonBool(j, "stopped");
    // A record without a share counts as 100. The clamp comes before the narrowing to int, so a
    // huge number cannot wrap.
    report.samplePercent = int(std::clamp<qint64>(jsonInt(j, "sample", 100), 0, 100));
    if (const auto full = IsoDateTime::parse(jsonString(j, "lastFull")))
        report.lastFull = full->dateTime();
    else if (report.samplePercent >= 100 && !report.stopped) // a record written before "lastFull"
        report.lastFull = report.when;
    if (const auto files = j.find("files"); files != j.end() && files->is_array()) {
        for (const Json& f : *files) {
            const QString problem = jsonString(f, "problem");
            // An unknown word becomes Unverified, which damage() leaves out.
            const Kind kind = problem == kindName(Kind::Changed)   ? Kind::Changed
                              : problem == kindName(Kind::Missing) ? Kind::Missing
                                                                   : Kind::Unverified;
            report.findings.append({jsonString(f, "phone"), jsonString(f, "path"), kind});
        }
    }
    return report;
}

StoreVerifyReport verifyStore(const QString& root, const StoreVerifyOptions& options)
{
    QStringList phones;
    if (options.phone) {
        const QFileInfo folder(QDir(root).filePath(*options.phone));
        // The name must be a direct child of the root: an empty one would mean the root itself,
        // and the leading-dot test also catches "..".
        if (options.phone->isEmpty() || options.phone->startsWith(u'.') || options.phone->contains(u'/')
            || !folder.isDir() || folder.isSymLink())
            throw VellmoraError(u"nessuna cartella del telefono \"%1\" nel backup"_s.arg(*options.phone));
        phones.append(*options.phone);
    } else {
        phones = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        phones.removeIf([](const QString& name) { return name.startsWith(u'.'); });
    }
    StoreVerifyReport report;
    report.when = QDateTime::currentDateTime();
    report.samplePercent = std::clamp(options.samplePercent, 0, 100);
    std::vector<std::vector<Expected>> expected;
    std::vector<std::set<QString>> sampled;
    qint64 bytesTotal = 0;
    for (const QString& phone : phones) {
        expected.push_back(expectedOf(QDir(root).filePath(phone)));
        // Drawn once and kept: a second random draw would pick other files than those counted in
        // bytesTotal.
        sampled.push_back(sampleOf(expected.back(), std::clamp(options.samplePercent, 0, 100)));
        for (const Expected& e : expected.back()) {
            if (sampled.back().contains(e.path))
                bytesTotal += std::max<qint64>(e.size, 0);
        }
    }
    Walk walk(report, options);
    qint64 bytesDone = 0;
    for (qsizetype i = 0; i < phones.size() && !walk.stopped(); ++i)
        walk.phone(phones[i], QDir(root).filePath(phones[i]), bytesDone, bytesTotal, expected[size_t(i)],
                   sampled[size_t(i)]);
    report.stopped = walk.stopped();
    // Sent even after a stop or when nothing was read, so that a listener always gets a closing
    // value.
    if (options.progress)
        options.progress(1.0);
    return report;
}

QString storeCheckSummary(const StoreVerifyReport& report)
{
    return tr(
        u"Controllati {a} file: {b} integri, {c} cambiati, {d} mancanti. Altri {e} file non sono mai stati verificati."_s,
        report.checked, report.intact, report.changed, report.missing, report.unverified);
}

void saveLastStoreCheck(const QString& root, const StoreVerifyReport& report)
{
    StoreVerifyReport kept = report;
    // Only the list is cut, not the counters: with 500 files missing, missing stays 500 beside
    // MAX_KEPT_DAMAGE findings.
    kept.findings = report.damage().mid(0, MAX_KEPT_DAMAGE);
    Json summary = kept.toJson();
    // Read before the write below replaces the record. A full check on Monday followed by a 10 %
    // sample on Tuesday keeps Monday as lastFull.
    const auto previous = lastStoreCheck(root);
    if (report.samplePercent >= 100 && !report.stopped)
        summary["lastFull"] = toStd(IsoDateTime(report.when).toString());
    else if (previous && previous->lastFull)
        summary["lastFull"] = toStd(IsoDateTime(*previous->lastFull).toString());
    writeFileAtomically(QDir(root).filePath(LAST_STORE_CHECK_FILE_NAME), dumpJson(summary));
}

std::optional<StoreVerifyReport> lastStoreCheck(const QString& root)
{
    QFile file(QDir(root).filePath(LAST_STORE_CHECK_FILE_NAME));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto parsed = parseJson(file.read(64 * 1024));
    return parsed ? StoreVerifyReport::fromJson(*parsed) : std::nullopt;
}

} // namespace Core::Transfer
