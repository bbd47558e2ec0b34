#pragma once
#include <QHash>
#include <QString>
#include <QtGlobal>

namespace Core::Http {

// Bytes of request bodies held whole in memory at once, shared by every connection of one
// server, so that many clients sending large bodies slowly cannot hold gigabytes between
// them. With a share per address, no one client address can take more than its share,
// so one device holding bodies open cannot starve the others. Event-loop thread only.
class BodyBudget {
public:
    // `perAddress` 0: no share, the whole budget is open to any address.
    explicit BodyBudget(qint64 bytes, qint64 perAddress = 0) : m_capacity(bytes), m_perAddress(perAddress) {}

    // Takes `bytes` for `address` from the budget; false (and nothing taken) when they do
    // not fit the total or the address's share.
    bool take(qint64 bytes, const QString& address = {});
    void giveBack(qint64 bytes, const QString& address = {});
    qint64 inUse() const { return m_inUse; }
    qint64 inUseBy(const QString& address) const { return m_byAddress.value(address); }

private:
    qint64 m_capacity;
    qint64 m_perAddress;
    qint64 m_inUse = 0;
    QHash<QString, qint64> m_byAddress; // only addresses holding bytes, when shares apply
};

} // namespace Core::Http
