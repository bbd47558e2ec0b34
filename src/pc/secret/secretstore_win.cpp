// The Windows data protection API in the current user's scope. The stored value is the Base64
// text of the protected UTF-8 secret, the form earlier versions kept in the settings.
#include "pc/secret/secretstore.h"

#include "core/log.h"

#include <windows.h>
#include <dpapi.h>

using namespace Qt::StringLiterals;

namespace Pc::Secret {
namespace {

// Must run right after the failing call: another Windows call in between can replace the thread's
// error code.
QString lastError()
{
    return u"errore di Windows %1"_s.arg(GetLastError());
}

std::optional<QByteArray> transform(const QByteArray& input, bool protecting)
{
    DATA_BLOB in{static_cast<DWORD>(input.size()), reinterpret_cast<BYTE*>(const_cast<char*>(input.data()))};
    DATA_BLOB out{0, nullptr};
    const BOOL ok = protecting
                        ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                        : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok) {
        Core::Log::e(QString::fromLatin1(SecretStore::FAILURE_LOG), lastError());
        return std::nullopt;
    }
    QByteArray result(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

class DataProtectionStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> protect(QString secret) override
    {
        const auto protectedBytes = transform(secret.toUtf8(), true);
        if (!protectedBytes)
            co_return std::nullopt;
        co_return QString::fromLatin1(protectedBytes->toBase64());
    }

    QCoro::Task<std::optional<QString>> unprotect(QString stored) override
    {
        const auto decoded = QByteArray::fromBase64Encoding(stored.trimmed().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) {
            Core::Log::e(QString::fromLatin1(FAILURE_LOG), u"testo Base64 non valido"_s);
            co_return std::nullopt;
        }
        const auto plain = transform(decoded.decoded, false);
        if (!plain || plain->isEmpty())
            co_return std::nullopt;
        co_return QString::fromUtf8(*plain);
    }

    // The data protection API is part of every Windows.
    QCoro::Task<bool> available() override { co_return true; }

    // The protected bytes are the settings text itself, so there is no separate copy to drop.
    QCoro::Task<void> forget(QString) override { co_return; }
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::system(std::chrono::milliseconds)
{
    return std::make_unique<DataProtectionStore>();
}

} // namespace Pc::Secret
