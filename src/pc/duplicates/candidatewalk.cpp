/*
 * Walks a phone folder recursively and sorts its files by size, since files of different sizes
 * cannot be duplicates. sizeGroupsOf runs the walk, which asks isLeftOutOfSearch about each folder
 * and non-empty file, and then drops the sizes met only once.
 */
#include "pc/duplicates/candidatewalk.h"

#include "core/transfer/backupstore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace Pc::Duplicates {

namespace {

// The index file and its temporary sibling.
const QString INDEX_PREFIX = u".vellmora"_s;
// Also covers the Business variant, com.whatsapp.w4b.
const QString WHATSAPP_MEDIA = u"Android/media/com.whatsapp"_s;

// groupOfSize maps a size to its index in groups. Indexes stay valid when the list grows, where
// pointers might not. Files of 10, 20 and 10 bytes give two groups, holding two files and one.
struct Walk {
    QList<SizeGroup> groups;
    QHash<qint64, qsizetype> groupOfSize;

    void add(DupFile file)
    {
        auto it = groupOfSize.constFind(file.size);
        if (it == groupOfSize.constEnd()) {
            // The current length is the index the new group gets from the append that follows, so
            // the insert must come first.
            groupOfSize.insert(file.size, groups.size());
            groups.append(SizeGroup{file.size, {}});
            it = groupOfSize.constFind(file.size);
        }
        groups[*it].files.append(std::move(file));
    }

    // Sorted listings make the walk order, and so the report, the same on every run.
    void visit(const QString& folder, const QString& relativeFolder)
    {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden
                                                                     | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                                                 QDir::Name);
        for (const QFileInfo& info : entries) {
            const QString relative = relativeFolder.isEmpty() ? info.fileName()
                                                              : relativeFolder + u'/' + info.fileName();
            if (info.isSymLink())
                continue;
            if (info.isDir()) {
                // Nothing below a left-out folder can be a candidate, so it is not entered.
                if (!isLeftOutOfSearch(relative + u"/"_s))
                    visit(info.filePath(), relative);
            } else if (info.isFile() && info.size() > 0 && !isLeftOutOfSearch(relative)) {
                // Empty files are skipped, as they would all land in one group of size 0.
                add(DupFile{relative, info.size(), info.lastModified()});
            }
        }
    }
};

QString firstSegment(const QString& path)
{
    const qsizetype slash = path.indexOf(u'/');
    return slash < 0 ? path : path.left(slash);
}

} // namespace

// Special folders and the index are recognised by the first segment only, so they count just at
// the top of the phone folder. Folders are passed with a trailing "/", which keeps the partial
// upload suffix from matching a folder's name.
bool isLeftOutOfSearch(const QString& relativePath)
{
    const QString first = firstSegment(relativePath);
    return Core::Transfer::isSpecialFolder(first) || first.startsWith(INDEX_PREFIX)
           || relativePath.endsWith(Core::Transfer::PART_SUFFIX) || relativePath.startsWith(WHATSAPP_MEDIA);
}

QList<SizeGroup> sizeGroupsOf(const QString& phoneFolder)
{
    Walk walk;
    if (QFileInfo(phoneFolder).isDir())
        walk.visit(phoneFolder, {});
    // Groups of one are dropped only now, because a second file of that size may turn up anywhere
    // in the walk.
    QList<SizeGroup> kept;
    for (SizeGroup& g : walk.groups)
        if (g.files.size() >= 2)
            kept.append(std::move(g));
    return kept;
}

} // namespace Pc::Duplicates
