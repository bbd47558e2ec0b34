#pragma once
// Small requests of the phone to a PC through a pinned client: GET/POST that give the
// status and the whole (bounded) answer, or throw ConnectionError when the exchange failed
// below HTTP. Route addresses come from Core::Transfer::peerUrl (always https).
#include "core/identity/deviceinfo.h"
#include "core/transfer/pinnedclient.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace Phone {

struct PcAnswer {
    int status = 0;
    QByteArray body;
};

// How long the phone waits on a PC that has stopped sending: once connected, no byte
// either way for this long fails the request (connect time-outs are each request's own).
struct PcLimits {
    // Configuration, descriptor, prepare-upload, the end notice and the stop question.
    std::chrono::milliseconds request = Core::Transfer::PinnedClient::DEFAULT_INACTIVITY_LIMIT;
    // A file's upload up to its answer: the PC may be writing a large file to a slow disk.
    std::chrono::milliseconds upload{std::chrono::minutes(3)};
};

QCoro::Task<PcAnswer> pcGet(Core::Transfer::PinnedClient& client, QNetworkRequest request);
QCoro::Task<PcAnswer> pcPost(Core::Transfer::PinnedClient& client, QNetworkRequest request, QByteArray body);

} // namespace Phone
