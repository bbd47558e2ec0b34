#pragma once
// The PC's client for pushing files (LocalSend v2 prepare-upload/upload) and notes to a
// paired phone, always through a client pinned to the phone's certificate. One per
// program, owned by the home controller; runs on the interface thread.
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"
#include "core/transfer/pinnedclient.h"
#include "core/transfer/sendcancel.h"
#include "core/transfer/senditem.h"
#include "core/transfer/sendprompts.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace Core::Transfer {

using Identity::DeviceInfo;

class Sender {
public:
    using TokenProvider = std::function<std::optional<QString>(const DeviceInfo&)>;
    // Bytes sent so far over the whole call, total bytes of all items, current file name.
    using Progress = std::function<void(qint64 sent, qint64 total, const QString& name)>;

    // How long a send waits: to connect, and once connected for any byte either way. An
    // upload's answer may come late from a phone that writes a large file to its storage.
    struct Limits {
        std::chrono::milliseconds filesConnect = PinnedClient::DEFAULT_CONNECT_TIMEOUT;
        std::chrono::milliseconds noteConnect{6000};
        std::chrono::milliseconds inactivity = PinnedClient::DEFAULT_INACTIVITY_LIMIT;
        std::chrono::milliseconds uploadInactivity{std::chrono::minutes(3)};
        // The receiver's user may take this long to accept the offer (as LocalSend apps wait).
        std::chrono::milliseconds acceptWait{std::chrono::minutes(5)};
        // An offer unanswered for this long is shown as waiting for the other side.
        std::chrono::milliseconds acceptHint{1000};
        // The notice that tells the receiver a send was given up.
        std::chrono::milliseconds cancelNotice{4000};
    };

    Sender(DeviceInfo self, TokenProvider tokenFor);

    // Offers every item, then uploads the ones the phone asks for, one after the other.
    // Fails with SendException (shown as it is) or, for unreadable files or a malformed
    // answer, with another VellmoraError. A cancel (kept alive by the caller until the call
    // ends) closes the connections and ends the call with SendCancelled. A send given up
    // after the offer went (cancel, failure, no one accepted) tells the receiver by /cancel.
    QCoro::Task<void> sendFiles(DeviceInfo target, QList<SendItem> items, Progress onProgress,
                                SendCancel* cancel = nullptr, SendPrompts prompts = {}) const;
    // A failed handshake comes out as ConnectionError, not as SendException.
    QCoro::Task<void> sendNote(DeviceInfo target, QString text) const;

    // POSTs `object` as JSON and returns the JSON object of a 200 answer.
    // With a token, it also travels in the head (with this device's fingerprint), so that
    // the peer reads the body from the budget of paired devices.
    static QCoro::Task<Json> postJson(PinnedClient& client, QUrl address, Json object, QString fingerprint = {},
                                      std::optional<QString> token = std::nullopt);

    // Shortened by tests that wait for an unreachable or silent peer.
    void setLimitsForTests(Limits limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    void setAcceptWait(std::chrono::milliseconds wait) { m_limits.acceptWait = wait; }

private:
    struct OfferState;
    // The prepare-upload exchange, asking for a PIN as long as the receiver wants one.
    QCoro::Task<Json> offer(PinnedClient& client, QUrl address, Json request, std::optional<QString> token,
                            const DeviceInfo& target, const SendPrompts& prompts, const SendCancel* cancel,
                            OfferState& state) const;
    // Throws the failure a send ends with, in the terms people act on.
    QCoro::Task<void> throwExplained(std::exception_ptr failure, const DeviceInfo& target, bool beforeAnswer) const;
    QCoro::Task<void> upload(PinnedClient& client, QUrl address, QString targetName, SendItem item, qint64 size,
                             qint64 sentBefore, qint64 total, Progress onProgress) const;

    DeviceInfo m_self;
    TokenProvider m_tokenFor;
    Limits m_limits;
};

} // namespace Core::Transfer
