/*
 * Adds up what the kept versions occupy. The walk goes from label folder to stamped version folder
 * to file, and the totals collect in one result. Files are taken as the same by path, size and
 * modification time; their content is not read. The asynchronous form runs the walk on a worker
 * thread, brings a file-system error back as a value and throws it again in the awaiting
 * coroutine.
 */
#include "pc/retention/whatsappspace.h"

#include "core/errors.h"
#include "core/transfer/backupstore.h"
#include "pc/retention/whatsappversions.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace Pc::Retention {

WhatsAppSpace measureWhatsAppSpace(const QString& backupFolder, const std::optional<QString>& phoneFolder)
{
    // The leading slash pins the start of the file name: "/Databases/msgstore.db.crypt14" matches
    // at any depth, "/msgstore-1.db.crypt14" does not.
    static const QRegularExpression messageDb(u"/msgstore\\.db\\.crypt\\d+$"_s);
    WhatsAppSpace space;
    QSet<QString> seen;
    for (const QString& labelDir : labelDirs(backupFolder, phoneFolder)) {
        std::optional<QDateTime> newest;
        qint64 newestSize = 0;
        for (const QString& name : subfolderNames(labelDir)) {
            const auto stamp = Core::Transfer::parseStamp(name);
            if (!stamp)
                continue;
            ++space.versions;
            const QString versionDir = QDir(labelDir).filePath(name);
            QDirIterator it(versionDir, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo file = it.nextFileInfo();
                const QString relative = file.filePath().mid(versionDir.size()); // begins with "/"
                // The version's name is left out of the key, so an unchanged 40 MB file found in
                // three versions adds 40 MB once. The label folder is part of it, so equal files
                // under two labels both count.
                const QString key = labelDir + u'|' + relative + u'|' + QString::number(file.size()) + u'|'
                                    + QString::number(file.lastModified().toMSecsSinceEpoch());
                if (!seen.contains(key)) {
                    seen.insert(key);
                    space.bytes += file.size();
                }
                // The size is taken even when the file's bytes were counted before. A newer
                // version without a database leaves the older size standing.
                if (messageDb.match(relative).hasMatch() && (!newest || *stamp > *newest)) {
                    newest = *stamp;
                    newestSize = file.size();
                }
            }
        }
        space.perDay += newestSize;
    }
    return space;
}

QCoro::Task<WhatsAppSpace> measureWhatsAppSpaceAsync(QString backupFolder, std::optional<QString> phoneFolder)
{
    struct Outcome {
        WhatsAppSpace space;
        std::optional<Core::FileSystemError> error;
    };
    // A named future: GCC 12 destroys a capturing lambda temporary of co_await twice.
    QFuture<Outcome> work = QtConcurrent::run([backupFolder, phoneFolder]() {
        Outcome o;
        try {
            o.space = measureWhatsAppSpace(backupFolder, phoneFolder);
        } catch (const Core::FileSystemError& e) {
            o.error = e; // a folder that vanished or cannot be listed: no figure at all
        }
        return o;
    });
    const Outcome outcome = co_await work;
    if (outcome.error)
        throw *outcome.error;
    co_return outcome.space;
}

} // namespace Pc::Retention
