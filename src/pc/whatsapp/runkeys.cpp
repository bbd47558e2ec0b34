#include "pc/whatsapp/runkeys.h"

#include <QCryptographicHash>
#include <QHash>

namespace Pc::WhatsApp {
namespace {
QHash<QString, QByteArray>& keys()
{
    static QHash<QString, QByteArray> byPhone;
    return byPhone;
}
} // namespace

std::optional<QByteArray> runKeyFor(const QString& phone)
{
    const auto it = keys().constFind(phone);
    if (it == keys().constEnd())
        return std::nullopt;
    return *it;
}

void keepRunKey(const QString& phone, const QByteArray& rootKey)
{
    keys().insert(phone, rootKey);
}

void forgetRunKeys()
{
    for (QByteArray& key : keys())
        key.fill('\0');
    keys().clear();
}

bool hasRunKeys()
{
    return !keys().isEmpty();
}

QByteArray keyDigest(const QByteArray& rootKey)
{
    return QCryptographicHash::hash(QByteArrayLiteral("vellmora-wa-copy:") + rootKey, QCryptographicHash::Sha256);
}

} // namespace Pc::WhatsApp
