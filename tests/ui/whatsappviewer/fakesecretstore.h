#pragma once
// A SecretStore that keeps its secrets in memory, so that the screen tests need no secret
// service; `present` false acts as a system without one.
#include "pc/secret/secretstore.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QStringList>
#include <QTimer>

class FakeSecretStore : public Pc::Secret::SecretStore {
public:
    bool present = true;
    QHash<QString, QString> entries; // stored value → secret
    QStringList forgotten;
    // A keyring that asks the user something: protect() answers only once the test starts
    // the gate (never started: it never answers).
    QTimer* gate = nullptr;
    int protects = 0;

    QCoro::Task<std::optional<QString>> protect(QString secret) override
    {
        ++protects;
        if (gate) {
            auto opened = qCoro(gate, &QTimer::timeout);
            co_await std::move(opened);
        }
        if (!present)
            co_return std::nullopt;
        const QString stored = QStringLiteral("fake:%1").arg(entries.size() + 1);
        entries.insert(stored, secret);
        co_return stored;
    }
    QCoro::Task<std::optional<QString>> unprotect(QString stored) override
    {
        if (!present || !entries.contains(stored))
            co_return std::nullopt;
        co_return entries.value(stored);
    }
    QCoro::Task<bool> available() override { co_return present; }
    QCoro::Task<void> forget(QString stored) override
    {
        forgotten.append(stored);
        entries.remove(stored);
        co_return;
    }
};
