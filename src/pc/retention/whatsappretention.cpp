#include "pc/retention/whatsappretention.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/onworker.h"
#include "core/transfer/backupstore.h"
#include "pc/retention/versionfacts.h"
#include "pc/retention/whatsappversions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Retention {
namespace {

constexpr qint64 SECONDS_PER_DAY = 24 * 60 * 60;

int pruneLabel(const QString& labelDir, int keepDays, const QDateTime& now)
{
    const QDateTime cutoff = now.addSecs(-qint64(keepDays) * SECONDS_PER_DAY);
    QList<VersionFacts> versions = versionsOf(labelDir);
    versions.removeIf([](const VersionFacts& v) { return !v.stamp; });
    std::stable_sort(versions.begin(), versions.end(), [&now](const VersionFacts& a, const VersionFacts& b) {
        return VersionFacts::newerThan(a, b, now);
    });
    // The stamp comes from the phone's clock. Whatever it says, the version that arrived
    // last whole stays: it may be the only good copy while a newer one is still arriving,
    // or while a wrongly dated one sorts first.
    const std::optional<QString> newestComplete = newestCompleteVersion(versions);
    int removed = 0;
    for (qsizetype i = 1; i < versions.size(); ++i) {
        const VersionFacts& v = versions[i];
        if (v.name == newestComplete || v.madeAt(now) >= cutoff)
            continue;
        // A folder that this PC created or changed within the keep period is recent
        // whatever its name says: a phone with a wrong clock must not lose the backup
        // that has just arrived.
        if (v.arrived >= cutoff)
            continue;
        try {
            removeTree(v.path);
            ++removed;
        } catch (const Core::FileSystemError& e) {
            Core::Log::e(u"Non riesco a togliere il vecchio backup WhatsApp "_s + QDir::toNativeSeparators(v.path)
                         + u": "_s + e.message());
        }
    }
    return removed;
}

} // namespace

int pruneWhatsAppBackupsAt(const QString& backupFolder, const KeepDaysFor& keepDaysFor, const QDateTime& now)
{
    int removed = 0;
    for (const QString& labelDir : labelDirs(backupFolder)) {
        // label folder → "Backup WhatsApp" → phone folder
        const QString phoneFolder = QFileInfo(QFileInfo(labelDir).absolutePath()).absolutePath();
        const int keepDays = keepDaysFor(QFileInfo(phoneFolder).fileName());
        if (keepDays < 1)
            continue;
        removed += pruneLabel(labelDir, keepDays, now);
    }
    if (removed > 0)
        Core::Log::i(u"Tolti "_s + QString::number(removed) + u" vecchi backup di WhatsApp"_s);
    return removed;
}

QCoro::Task<int> pruneWhatsAppBackups(QString backupFolder, KeepDaysFor keepDaysFor, QDateTime now)
{
    // Look the keep-days up here, on the caller's thread; the worker gets a plain map.
    QHash<QString, int> days;
    if (QFileInfo(backupFolder).isDir()) {
        for (const QString& phone : subfolderNames(backupFolder))
            days.insert(phone, keepDaysFor(phone));
    }
    struct Outcome {
        int removed = 0;
        std::optional<Core::FileSystemError> error;
    };
    // The future is a named local: GCC 12 destroys a capturing lambda that is a temporary
    // of the co_await expression twice.
    QFuture<Outcome> work = QtConcurrent::run(Core::longJobPool(), [backupFolder, days, now]() {
        Outcome o;
        try {
            o.removed = pruneWhatsAppBackupsAt(
                backupFolder, [&days](const QString& phone) { return days.value(phone, 0); },
                now.isValid() ? now : QDateTime::currentDateTime());
        } catch (const Core::FileSystemError& e) {
            o.error = e;
        }
        return o;
    });
    const Outcome outcome = co_await work;
    if (outcome.error)
        throw *outcome.error;
    co_return outcome.removed;
}

} // namespace Pc::Retention
