#pragma once
// The PC's side of pairing: the one-time pairing code of the QR link, the pair request
// that turns it into a stored phone with a fresh token, and the token checks of later
// requests. Owned by the home controller, which supplies the paired-phones list of its
// settings record and the save; runs on the interface thread.
#include "core/errors.h"
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"
#include "core/records/paireddevice.h"
#include "core/transfer/pairlink.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace Core::Transfer {

using Identity::DeviceInfo;

class Pairing : public QObject {
    Q_OBJECT
public:
    // The settings record's paired phones (read and changed in place) and its save.
    using PhonesAccess = std::function<QList<Records::PairedDevice>&()>;
    using Save = std::function<QCoro::Task<void>()>;

    Pairing(DeviceInfo pcInfo, PhonesAccess phones, Save save, QObject* parent = nullptr);

    // 16 lower-case hexadecimal characters; replaced after every successful pairing.
    const QString& code() const { return m_code; }
    PairLink pairLink(const QStringList& localIps) const;

    // The pair route: null when the code is not the current one. The phone is paired under
    // `certificateFingerprint`, the certificate it presented (empty: none, and then the
    // body's fingerprint, which may not be a paired phone's). UserError 403 for a pairing
    // that does not prove the identity it claims; a save that fails on the disk leaves the
    // phone unpaired and throws a UserError that names the disk (507 when it is full); a
    // malformed "info" throws (the route answers 500).
    QCoro::Task<std::optional<Json>> onPair(Json body, QString peerAddress, QString certificateFingerprint = {});
    // True when a paired phone has the fingerprint of `info` and exactly this token.
    bool authorize(const DeviceInfo& info, const std::optional<QString>& token) const;
    std::optional<QString> tokenFor(const DeviceInfo& info) const;

    // alias, or alias + " (2)", " (3)"... : the first whose folder no paired phone uses.
    static QString distinctName(const QList<Records::PairedDevice>& phones, const QString& alias);

signals:
    void codeChanged(const QString& code);
    // A phone was paired and saved, under its stored name; the controller selects it and
    // shows the window.
    void paired(const Core::Identity::DeviceInfo& phone);
    // Emitted before paired() when the phone's fingerprint was paired already: its old
    // token is void. Worth the owner's attention: a reset phone, or one that claims another's
    // certificate.
    void pairedAgain(const Core::Identity::DeviceInfo& phone);

private:
    // A pairing whose save failed is undone (the phone's earlier pairing, if any, comes back)
    // and refused with the disk's problem in words.
    void forgetUnsaved(const QString& fingerprint, const QString& token,
                       const std::optional<Records::PairedDevice>& previous);
    [[noreturn]] static void refuseUnsaved(const FileSystemError& error);

    DeviceInfo m_pcInfo;
    PhonesAccess m_phones;
    Save m_save;
    QString m_code;
};

} // namespace Core::Transfer
