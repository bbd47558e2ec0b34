/*
 * Walks the chosen folders below a storage root and lists the files to back up, leaving out
 * excluded, hidden and cache folders. The entry points share one walk, which cleans the folder
 * names first and then descends recursively. The result comes back whole, or in chunks through a
 * promise while a pool thread is still walking; cancelling the future of the chunked scan ends
 * that walk early.
 */
#include "phone/folderscan.h"

#include "platform/os/folderlisting.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Phone {
namespace {

// Kept in lower case because isExcluded() lowers the path before it compares.
const QStringList EXCLUDED{u"android/data"_s, u"android/obb"_s, u"download/vellmora+"_s};

bool skippedFolderName(const QString& name)
{
    return name.startsWith(u'.') || name.compare(u"cache"_s, Qt::CaseInsensitive) == 0;
}

// One depth-first walk over all chosen folders. The seen paths and the result carry over from one
// folder to the next, so duplicates are found across folders and a chunk may hold files of
// several.
class Walk {
public:
    // checkSeen: the folders overlap, so a file may be reached twice. handover: where the
    // items go every chunkSize of them while the walk runs, and whose cancel stops it;
    // without one they all stay in the result.
    Walk(bool checkSeen, QPromise<ScanChunk>* handover, qsizetype chunkSize)
        : m_checkSeen(checkSeen), m_handover(handover), m_chunkSize(chunkSize)
    {}

    bool stopped() const { return m_handover && m_handover->isCanceled(); }

    void folder(const QString& absolute, const QString& rel)
    {
        // Checked once per folder: after a cancel the current folder's remaining files are still
        // gone through, but no further folder is listed.
        if (stopped())
            return;
        Platform::FolderListing listing = Platform::listFolder(absolute);
        if (!listing.readable) {
            // An unreadable folder is counted and the walk goes on with its siblings.
            ++m_result.unreadable;
            return;
        }
        // QDir::Name's order, which the PC and earlier runs saw: names compared as UTF-16
        // code units, case counting.
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const Platform::FolderEntry& a, const Platform::FolderEntry& b) { return a.name < b.name; });
        for (const Platform::FolderEntry& entry : listing.entries) {
            const QString& name = entry.name;
            if (entry.type == Platform::FolderEntry::Type::Folder) {
                const QString childRel = rel + u'/' + name;
                if (!skippedFolderName(name) && !FolderScan::isExcluded(childRel))
                    folder(absolute + u'/' + name, childRel);
            } else if (entry.type == Platform::FolderEntry::Type::File) {
                if (name.startsWith(u'.') || name.endsWith(u".part"_s))
                    continue;
                QString childRel = rel + u'/' + name;
                // With "DCIM" and "DCIM/Camera" both chosen, "DCIM/Camera/a.jpg" is reached twice
                // and only the first is kept. Without overlap the set stays empty, which saves its
                // memory.
                if (m_checkSeen) {
                    if (m_seen.contains(childRel))
                        continue;
                    m_seen.insert(childRel);
                }
                const QDateTime modified = QDateTime::fromMSecsSinceEpoch(entry.modifiedMs, Qt::UTC);
                m_result.items.append(ScanItem{absolute + u'/' + name, std::move(childRel), entry.size, modified});
                // The exchange leaves an empty list for the next chunk, but the unreadable count
                // is not reset: each chunk carries the total so far, so a receiver must not add
                // them up.
                if (m_handover && m_result.items.size() >= m_chunkSize)
                    m_handover->addResult(ScanChunk{std::exchange(m_result.items, {}), false, m_result.unreadable});
            }
        }
    }

    ScanResult take() { return std::move(m_result); }

private:
    bool m_checkSeen;
    QPromise<ScanChunk>* m_handover;
    qsizetype m_chunkSize;
    QSet<QString> m_seen;
    ScanResult m_result;
};

// Brings a folder to the form the comparisons expect: "/DCIM\Camera/" becomes "DCIM/Camera", and
// "/" becomes empty, which the caller drops.
QString trimmedRel(QString rel)
{
    rel.replace(u'\\', u'/');
    while (rel.endsWith(u'/'))
        rel.chop(1);
    while (rel.startsWith(u'/'))
        rel.remove(0, 1);
    return rel;
}

// Whether one folder is another or lies inside it; only then can a file be reached twice.
bool overlapping(const QStringList& rels)
{
    for (qsizetype i = 0; i < rels.size(); ++i) {
        for (qsizetype j = 0; j < rels.size(); ++j) {
            // The added slash keeps "DCIM" and "DCIM2" apart. Both orders of a pair are tried, so
            // either folder may be the outer one.
            if (i != j && (rels[i] == rels[j] || rels[j].startsWith(rels[i] + u'/')))
                return true;
        }
    }
    return false;
}

ScanResult walkChosen(const QString& storageRoot, const QStringList& folders, QPromise<ScanChunk>* handover,
                      qsizetype chunkSize)
{
    QStringList rels;
    for (const QString& given : folders) {
        const QString rel = trimmedRel(given);
        // A ".." segment could lead out of the storage root; a name such as "a..b" is kept.
        if (!rel.isEmpty() && !rel.split(u'/').contains(u".."_s))
            rels.append(rel);
    }
    Walk walk(overlapping(rels), handover, chunkSize);
    for (const QString& rel : rels) {
        const QFileInfo info(QDir(storageRoot).filePath(rel));
        if (!info.isDir() || info.isSymLink())
            continue;
        // The walk applies these rules only to the subfolders it meets, so a chosen folder itself
        // has to be tested here.
        if (skippedFolderName(rel.section(u'/', -1)) || FolderScan::isExcluded(rel))
            continue;
        walk.folder(info.absoluteFilePath(), rel);
    }
    return walk.take();
}

} // namespace

bool FolderScan::isExcluded(const QString& relPath)
{
    const QString lower = relPath.toLower();
    for (const QString& excluded : EXCLUDED) {
        // "Android/data/x" matches, "Android/database" does not, because a longer path must
        // continue with a slash.
        if (lower == excluded || lower.startsWith(excluded + u'/'))
            return true;
    }
    return false;
}

ScanResult FolderScan::scan(const QString& storageRoot, const QStringList& folders)
{
    return walkChosen(storageRoot, folders, nullptr, 0);
}

QCoro::Task<ScanResult> FolderScan::scanFolders(QString storageRoot, QStringList folders)
{
    // Named, not a temporary inside co_await (GCC 12 may destroy such a lambda twice).
    auto work = [storageRoot, folders] { return scan(storageRoot, folders); };
    QFuture<ScanResult> future = QtConcurrent::run(work);
    ScanResult result = co_await future;
    co_return result;
}

QFuture<ScanChunk> FolderScan::scanInChunks(QString storageRoot, QStringList folders, qsizetype chunkSize)
{
    const auto work = [storageRoot, folders, chunkSize](QPromise<ScanChunk>& handover) {
        ScanResult rest = walkChosen(storageRoot, folders, &handover, std::max<qsizetype>(chunkSize, 1));
        // The last chunk, marked true, is sent even when it has no items: with chunks of 1000,
        // 2000 files give two full chunks and an empty last one.
        handover.addResult(ScanChunk{std::move(rest.items), true, rest.unreadable});
    };
    return QtConcurrent::run(work);
}

} // namespace Phone
