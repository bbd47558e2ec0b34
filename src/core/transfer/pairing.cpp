#include "core/transfer/pairing.h"

#include "core/diskfull.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/refusallog.h"
#include "core/translations.h"
#include "core/transfer/pairrequest.h"
#include "core/transfer/randomsecret.h"
#include "core/transfer/storepaths.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Core::Transfer {

Pairing::Pairing(DeviceInfo pcInfo, PhonesAccess phones, Save save, QObject* parent)
    : QObject(parent), m_pcInfo(std::move(pcInfo)), m_phones(std::move(phones)), m_save(std::move(save)),
      m_code(randomSecret(PAIRING_CODE_BYTES))
{}

PairLink Pairing::pairLink(const QStringList& localIps) const
{
    return PairLink{m_pcInfo.alias, m_pcInfo.fingerprint, localIps, m_pcInfo.port, m_code};
}

QCoro::Task<std::optional<Json>> Pairing::onPair(Json body, QString peerAddress, QString certificateFingerprint)
{
    const std::optional<QString> code = jsonOptString(body, "code");
    if (!code || !secretsEqual(*code, m_code)) {
        RefusalLog::info(peerAddress, u"Abbinamento rifiutato da "_s + peerAddress + u": codice non valido"_s);
        co_return std::nullopt;
    }
    const PairRequest request = PairRequest::fromJson(body, peerAddress, certificateFingerprint);
    const DeviceInfo& phone = request.phone;
    QList<Records::PairedDevice>& phones = m_phones();
    const auto known = std::find_if(phones.cbegin(), phones.cend(),
                                    [&](const Records::PairedDevice& d) { return d.fingerprint == phone.fingerprint; });
    const bool again = known != phones.cend();
    // Fingerprints are public: a request may take over a paired phone's place only with a
    // certificate that proves it holds that phone's key. The code stays valid for the
    // phone the QR code was meant for.
    if (request.proof == PairRequest::Proof::Contradicted || (again && request.proof == PairRequest::Proof::Claimed)) {
        Log::e(u"Abbinamento rifiutato da "_s + peerAddress
               + (again ? u": si presenta come il telefono abbinato "_s + known->alias + u" senza il suo certificato"_s
                        : u": l'impronta dichiarata non è quella del suo certificato"_s));
        throw UserError(403, Core::tr(u"Il telefono non ha dimostrato la sua identità: abbinamento rifiutato."_s));
    }

    const QString token = randomSecret();
    // The stored name names the phone's folder: a phone paired again (it was reset) keeps
    // it, and a phone whose name would lead into another phone's folder gets its own.
    DeviceInfo stored = phone;
    stored.alias = again ? known->alias : distinctName(phones, phone.alias);
    if (again)
        Log::e(u"Il telefono "_s + stored.alias + u" si è abbinato di nuovo da "_s + peerAddress
               + u": l'abbinamento precedente non vale più"_s);
    const Records::PairedDevice previous = again ? *known : Records::PairedDevice{};
    phones.removeIf([&](const Records::PairedDevice& d) { return d.fingerprint == phone.fingerprint; });
    phones.append(Records::PairedDevice{phone.fingerprint, stored.alias, token, {peerAddress}, IsoDateTime::now()});

    // The code is spent before the save is awaited: a second request with the same code
    // that arrives during the save must not pair another phone.
    m_code = randomSecret(PAIRING_CODE_BYTES);
    emit codeChanged(m_code);

    const Json answer{{"token", toStd(token)}, {"info", m_pcInfo.toJson()}};
    QPointer<Pairing> self(this);
    std::optional<FileSystemError> unsaved;
    try {
        co_await m_save();
    } catch (const FileSystemError& e) {
        unsaved = e;
    }
    if (unsaved) {
        // Not on the disk, so not paired: the phone would lose its pairing at the PC's next start.
        if (self)
            forgetUnsaved(phone.fingerprint, token, again ? std::optional(previous) : std::nullopt);
        refuseUnsaved(*unsaved);
    }
    Log::i(u"Abbinato il telefono "_s + stored.alias + u" ("_s + peerAddress + u")"_s);
    if (self && again)
        emit self->pairedAgain(stored);
    if (self)
        emit self->paired(stored);
    co_return answer;
}

void Pairing::forgetUnsaved(const QString& fingerprint, const QString& token,
                            const std::optional<Records::PairedDevice>& previous)
{
    QList<Records::PairedDevice>& phones = m_phones();
    const qsizetype removed = phones.removeIf(
        [&](const Records::PairedDevice& d) { return d.fingerprint == fingerprint && d.token == token; });
    if (removed && previous)
        phones.append(*previous);
}

void Pairing::refuseUnsaved(const FileSystemError& error)
{
    const QString folder = QFileInfo(error.path()).absolutePath();
    Log::e(u"Abbinamento non salvato"_s, error.message() + u" ("_s + error.path() + u')');
    if (isDiskFullCode(error.osError()))
        throw UserError(
            507,
            Core::tr(
                u"Il disco dei dati di Vellmora+ sul PC è pieno ({a}): l'abbinamento non è stato salvato. Libera spazio su quel disco, poi abbina di nuovo il telefono."_s,
                folder));
    throw UserError(
        503,
        Core::tr(
            u"Il PC non riesce a salvare l'abbinamento in {a} ({b}). Controlla quel disco, poi abbina di nuovo il telefono."_s,
            folder, error.message()));
}

QString Pairing::distinctName(const QList<Records::PairedDevice>& phones, const QString& alias)
{
    // Folder names compare without case, as on Windows.
    const auto folderOf = [](const QString& name) { return StorePaths::safeName(name).toCaseFolded(); };
    QSet<QString> taken;
    for (const Records::PairedDevice& device : phones)
        taken.insert(folderOf(device.alias));
    QString name = alias;
    for (int n = 2; taken.contains(folderOf(name)); ++n)
        name = alias + u" ("_s + QString::number(n) + u")"_s;
    return name;
}

bool Pairing::authorize(const DeviceInfo& info, const std::optional<QString>& token) const
{
    if (!token)
        return false;
    bool found = false;
    // Every entry is compared, in constant time, so the answer's timing tells nothing.
    for (const Records::PairedDevice& device : m_phones()) {
        if (device.fingerprint == info.fingerprint && secretsEqual(device.token, *token))
            found = true;
    }
    return found;
}

std::optional<QString> Pairing::tokenFor(const DeviceInfo& info) const
{
    for (const Records::PairedDevice& device : m_phones()) {
        if (device.fingerprint == info.fingerprint)
            return device.token;
    }
    return std::nullopt;
}

} // namespace Core::Transfer
