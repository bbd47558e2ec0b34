#pragma once
// Small requests of the phone to a PC through a pinned client: the address of a route,
// and GET/POST that give the status and the whole (bounded) answer, or throw
// ConnectionError when the exchange failed below HTTP.
#include "core/identity/deviceinfo.h"
#include "core/transfer/pinnedclient.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace Phone {

struct PcAnswer {
    int status = 0;
    QByteArray body;
};

// protocol "://" address ":" port path
QUrl pcUrl(const Core::Identity::DeviceInfo& pc, const QString& path);

QCoro::Task<PcAnswer> pcGet(Core::Transfer::PinnedClient& client, QNetworkRequest request);
QCoro::Task<PcAnswer> pcPost(Core::Transfer::PinnedClient& client, QNetworkRequest request, QByteArray body);

} // namespace Phone
