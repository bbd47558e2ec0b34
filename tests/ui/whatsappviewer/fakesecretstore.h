#pragma once
// A SecretStore that keeps its secrets in memory, so that the screen tests need no secret
// service; `available` false acts as a system without one.
#include "pc/secret/secretstore.h"

#include <QHash>
#include <QStringList>

class FakeSecretStore : public Pc::Secret::SecretStore {
public:
    bool available = true;
    QHash<QString, QString> entries;  // stored value → secret
    QStringList forgotten;

    QCoro::Task<std::optional<QString>> protect(QString secret) override
    {
        if (!available)
            co_return std::nullopt;
        const QString stored = QStringLiteral("fake:%1").arg(entries.size() + 1);
        entries.insert(stored, secret);
        co_return stored;
    }
    QCoro::Task<std::optional<QString>> unprotect(QString stored) override
    {
        if (!available || !entries.contains(stored))
            co_return std::nullopt;
        co_return entries.value(stored);
    }
    QCoro::Task<void> forget(QString stored) override
    {
        forgotten.append(stored);
        entries.remove(stored);
        co_return;
    }
};
