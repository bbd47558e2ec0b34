#include "phone/pcconfig.h"

#include "core/transfer/peerurl.h"
#include "core/transfer/pinnedclient.h"
#include "phone/backupfolder.h"
#include "phone/pcrequest.h"
#include "phone/phonesettings.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::FolderChoice;
using Core::Schedule::ScheduleConfig;

namespace Phone {

PcConfig PcConfig::fromJson(const Json& j)
{
    PcConfig c;
    if (!j.is_object())
        return c;
    if (const auto s = j.find("schedule"); s != j.end() && s->is_object()) {
        try {
            c.schedule = ScheduleConfig::fromJson(*s);
        } catch (const std::exception&) {}
    }
    if (const auto request = Core::jsonOptString(j, "request"))
        c.request = Core::Schedule::parseBackupKind(*request);
    if (const auto f = j.find("folders"); f != j.end() && f->is_object()) {
        try {
            c.folders = FolderChoice::fromJson(*f);
        } catch (const std::exception&) {}
    }
    c.stopped = Core::jsonBool(j, "stopped");
    return c;
}

QMap<QString, QString> PcConfigExchange::settingsReport(const PhoneSettings& settings, const QString& pcFingerprint,
                                                        const QStringList& standardFolders)
{
    FolderChoice choice;
    choice.have = standardFolders;
    choice.have << settings.customFolders;
    choice.custom = settings.customFolders;
    choice.off = QStringList(settings.disabledFolders.begin(), settings.disabledFolders.end());
    choice.u = settings.foldersUpdated;
    return {
        {u"sch"_s, QString::fromUtf8(Core::dumpJson(settings.scheduleFor(pcFingerprint).toJson()))},
        {u"fold"_s, QString::fromUtf8(Core::dumpJson(choice.toJson()))},
    };
}

QCoro::Task<std::optional<PcConfig>> PcConfigExchange::fetchConfig(Core::Identity::DeviceInfo pcInfo,
                                                                   QString myFingerprint, QString token,
                                                                   QMap<QString, QString> report, PcLimits limits)
{
    Core::Transfer::PinnedClient client(pcInfo.fingerprint, CONNECT_TIMEOUT, limits.request);
    QUrl url = Core::Transfer::peerUrl(pcInfo, u"/api/vellmora/v1/config"_s);
    QUrlQuery query;
    query.addQueryItem(u"fingerprint"_s, myFingerprint);
    // QUrlQuery takes a value as already percent-encoded and leaves a plus sign as it is, so the
    // JSON text is encoded first: a folder "A+B" travels as "A%2BB", and a literal "%20" in a name
    // as "%2520".
    for (auto it = report.cbegin(); it != report.cend(); ++it)
        query.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("x-vellmora-token", token.toUtf8());
    std::optional<PcConfig> config;
    try {
        const PcAnswer answer = co_await pcGet(client, request);
        const auto j = Core::parseJson(answer.body);
        // An empty JSON object still gives a config, with nothing set in it; that differs from
        // nullopt, which means the exchange failed.
        if (answer.status == 200 && j && j->is_object())
            config = PcConfig::fromJson(*j);
    } catch (const std::exception&) {
        config.reset();
    }
    // Reached after success and failure alike, because the handler above doesn't rethrow.
    client.close();
    co_return config;
}

bool PcConfigExchange::adoptPcSettings(PhoneSettings& settings, const QString& pcFingerprint, const PcConfig& config)
{
    bool changed = false;
    if (config.schedule
        && Core::dumpJson(config.schedule->toJson()) != Core::dumpJson(settings.scheduleFor(pcFingerprint).toJson())) {
        settings.scheduleByPc.insert(pcFingerprint, *config.schedule);
        settings.schedule = *config.schedule;
        changed = true;
    }
    if (config.folders && config.folders->u
        && (!settings.foldersUpdated || *settings.foldersUpdated < *config.folders->u)) {
        settings.disabledFolders = std::set<QString>(config.folders->off.begin(), config.folders->off.end());
        settings.foldersUpdated = config.folders->u;
        changed = true;
    }
    return changed;
}

} // namespace Phone
