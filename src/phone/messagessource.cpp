#include "phone/messagessource.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/transfer/storepaths.h"
#include "phone/backupfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using Core::Json;

namespace Phone {
namespace {

// The stamp of the earlier export when its hash is the same.
std::optional<QDateTime> earlierStamp(const QString& stateFile, const QString& hash)
{
    QFile file(stateFile);
    // A missing or unreadable state, another hash or a bad stamp all end in nullopt, so the caller
    // makes a new stamp instead of failing.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto state = Core::parseJson(file.readAll());
    if (!state || Core::jsonString(*state, "hash") != hash)
        return std::nullopt;
    const auto stamp = Core::IsoDateTime::parse(Core::jsonString(*state, "stamp"));
    return stamp ? std::optional<QDateTime>(stamp->dateTime()) : std::nullopt;
}

QCoro::Task<QList<ScanItem>> exportAndList(Host::HostCalls& host, QDateTime now)
{
    const QString support = host.host().supportDir();
    const QString folder = QDir(support).filePath(QString::fromLatin1(MessagesSource::EXPORT_FOLDER));
    const QString stateFile = QDir(support).filePath(QString::fromLatin1(MessagesSource::STATE_FILE));
    QDir().mkpath(folder);
    const Json answer = co_await host.exportMessages(folder);
    const QString hash = Core::jsonString(answer, "hash");

    QDateTime exportTime;
    if (const auto stamp = earlierStamp(stateFile, hash)) {
        exportTime = *stamp;
    } else {
        exportTime = now;
        const Json state{{"hash", Core::toStd(hash)}, {"stamp", Core::toStd(Core::IsoDateTime(now).toString())}};
        Core::writeFileAtomically(stateFile, Core::dumpJson(state));
        Core::Log::i(
            u"SMS, chiamate e rubrica esportati: %1 SMS, %2 chiamate, %3 contatti"_s.arg(Core::jsonInt(answer, "sms"))
                .arg(Core::jsonInt(answer, "calls"))
                .arg(Core::jsonInt(answer, "contacts")));
    }

    const QString base = u"Messaggi chiamate rubrica/"_s + stampOf(exportTime) + u'/';
    QList<ScanItem> items;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.isSymLink())
            continue;
        if (!Core::Transfer::StorePaths::setModified(file.absoluteFilePath(), exportTime))
            throw Core::FileSystemError(u"Non riesco a datare "_s + file.fileName(), file.absoluteFilePath());
        items.append(ScanItem{file.absoluteFilePath(), base + file.fileName(), file.size(), exportTime});
    }
    co_return items;
}

} // namespace

QCoro::Task<QList<ScanItem>> MessagesSource::messagesItems(Host::HostCalls& host, QDateTime now)
{
    const Host::MessagesPermissions permissions = co_await host.messagesPermissions();
    // One permission of the three is enough to go on; with none the host isn't asked to export.
    if (!permissions.any())
        co_return QList<ScanItem>{};
    QList<ScanItem> items;
    QString failure;
    try {
        items = co_await exportAndList(host, now);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // isNull() and not isEmpty(): an exception with an empty message is still a failure.
    if (!failure.isNull()) {
        Core::Log::e(u"Esportazione di SMS, chiamate e rubrica non riuscita"_s, failure);
        co_return QList<ScanItem>{};
    }
    co_return items;
}

} // namespace Phone
