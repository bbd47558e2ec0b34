#pragma once
#include <QtGlobal>

namespace Core::Http {

// Bytes of request bodies held whole in memory at once, shared by every connection of one
// server, so that many clients sending large bodies slowly cannot hold gigabytes between
// them. Event-loop thread only.
class BodyBudget {
public:
    explicit BodyBudget(qint64 bytes) : m_capacity(bytes) {}

    // Takes `bytes` from the budget; false (and nothing taken) when they do not fit.
    bool take(qint64 bytes);
    void giveBack(qint64 bytes);
    qint64 inUse() const { return m_inUse; }

private:
    qint64 m_capacity;
    qint64 m_inUse = 0;
};

} // namespace Core::Http
