#pragma once
// The WhatsApp keys that opened a backup in this run, per phone, kept in memory only: a PC
// without a secret service (or whose keyring refused the key) asks for the 64 digits once per
// run, not at every visit and version switch. Never written anywhere. Interface thread.
#include <QByteArray>
#include <QString>

#include <optional>

namespace Pc::WhatsApp {

std::optional<QByteArray> runKeyFor(const QString& phone);
void keepRunKey(const QString& phone, const QByteArray& rootKey);
void forgetRunKeys();
bool hasRunKeys();

// A digest that tells two keys apart without keeping a second copy of the key.
QByteArray keyDigest(const QByteArray& rootKey);

} // namespace Pc::WhatsApp
