/*
 * Turns bytes of the system generator into hexadecimal text and compares two such texts without an
 * early exit.
 */
#include "core/transfer/randomsecret.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace Core::Transfer {

QString randomSecret(int bytes)
{
    QByteArray raw(qMax(0, bytes), Qt::Uninitialized);
    // system() draws from the kernel's cryptographically secure source.
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

bool secretsEqual(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of every pair, so one mismatch anywhere leaves it non-zero.
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    return diff == 0;
}

} // namespace Core::Transfer
