/*
 * Asks a PC for its restore index and compares each entry with the phone's storage. missingFiles()
 * fetches and checks the list, and localPathOf() decides for each entry whether and where it has a
 * place on the phone. Nothing is downloaded or written here.
 */
#include "phone/restoreplan.h"

#include "core/errors.h"
#include "core/transfer/peerurl.h"
#include "core/transfer/pinnedclient.h"
#include "phone/backupfolder.h"
#include "phone/pcrequest.h"

#include <QFileInfo>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace Phone {

// With the root "/sd", "/storage/emulated/0/DCIM/a.jpg" becomes "/sd/DCIM/a.jpg".
QString RestorePlan::localPathOf(const QString& original, const QString& storageRoot)
{
    const QString prefix = QString::fromLatin1(SHARED_STORAGE) + u'/';
    if (!original.startsWith(prefix))
        return {};
    const QString rel = original.mid(prefix.size());
    const QStringList segments = rel.split(u'/');
    // Whole segments are compared, so a name like "a..b" passes. The empty segment rules out
    // "a//b" and a trailing slash.
    if (rel.isEmpty() || segments.contains(u".."_s) || segments.contains(u"."_s) || segments.contains(QString()))
        return {};
    return storageRoot + u'/' + rel;
}

QCoro::Task<QList<RestoreEntry>> RestorePlan::missingFiles(Core::Identity::DeviceInfo pcInfo,
                                                           Core::Identity::DeviceInfo me, QString token,
                                                           QString storageRoot)
{
    Core::Transfer::PinnedClient client(pcInfo.fingerprint);
    QUrl url = Core::Transfer::peerUrl(pcInfo, u"/api/vellmora/v1/restore-index"_s);
    QUrlQuery query;
    query.addQueryItem(u"fingerprint"_s, me.fingerprint);
    // Encoded beforehand so that "&" or "=" in an alias cannot split the query: "A&B" is sent as
    // "A%26B".
    query.addQueryItem(u"alias"_s, QString::fromLatin1(QUrl::toPercentEncoding(me.alias)));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("x-vellmora-token", token.toUtf8());
    const PcAnswer answer = co_await pcGet(client, request);
    client.close();
    const auto j = Core::parseJson(answer.body);
    // An unusable body fails just like a refusal, so an empty result means that nothing is
    // missing.
    if (answer.status != 200 || !j || !j->is_object() || !j->contains("files") || !(*j)["files"].is_array())
        throw Core::VellmoraError(u"Elenco per il ripristino non disponibile (codice %1)"_s.arg(answer.status));
    QList<RestoreEntry> missing;
    for (const Core::Json& entry : (*j)["files"]) {
        const QString local = localPathOf(Core::jsonString(entry, "original"), storageRoot);
        if (local.isEmpty())
            continue;
        const qint64 size = Core::jsonInt(entry, "size");
        const QFileInfo info(local);
        // Only the size is compared; a file of equal size counts as present whatever its content.
        if (!info.isFile() || info.size() != size)
            missing.append(RestoreEntry{Core::jsonString(entry, "stored"), local, size});
    }
    co_return missing;
}

} // namespace Phone
