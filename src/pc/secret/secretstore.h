#pragma once
// Keeps a secret (the 64-digit WhatsApp key) protected by the operating system for the
// current user. The settings hold only what protect() returns: on Windows the Base64 text of
// the data protected with the user's data protection key; elsewhere the name of an entry in
// the desktop's secret service. Every failure is logged and gives nothing: the secret is then
// simply not remembered. Interface thread.
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace Pc::Secret {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // What to keep in the settings for this secret, or nothing when it cannot be protected.
    virtual QCoro::Task<std::optional<QString>> protect(QString secret) = 0;
    // The secret back from what protect() gave, or nothing.
    virtual QCoro::Task<std::optional<QString>> unprotect(QString stored) = 0;
    // Whether the system has somewhere to keep secrets at all (a desktop without a secret
    // service has not); a store that is slow to answer counts as there.
    virtual QCoro::Task<bool> available() = 0;
    // Drops the protected copy where the store keeps one of its own (the secret service).
    virtual QCoro::Task<void> forget(QString stored) = 0;

    // The platform's store; waits on the secret service are bounded by `limit`, long enough
    // for the user to answer the keyring's unlock prompt.
    static std::unique_ptr<SecretStore> system(std::chrono::milliseconds limit = std::chrono::minutes(2));

    static constexpr const char* FAILURE_LOG = "Protezione della chiave non riuscita";
};

} // namespace Pc::Secret
