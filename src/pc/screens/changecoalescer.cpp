/*
 * Merges change flags into m_pending and lets a single-shot timer deliver them through flush,
 * which can also be called directly to skip the wait.
 */
#include "pc/screens/changecoalescer.h"

#include <algorithm>

namespace Pc::Screens {

ChangeCoalescer::ChangeCoalescer(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_interval(interval)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ChangeCoalescer::flush);
}

void ChangeCoalescer::add(HomeChanges what)
{
    m_pending |= what;
    if (m_timer.isActive())
        return;
    // With an interval of 250 ms and a delivery 100 ms ago the wait is 150 ms; after 400 ms, or
    // before the first delivery, it is 0.
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : m_interval.count();
    m_timer.start(std::chrono::milliseconds(std::max<qint64>(0, m_interval.count() - since)));
}

void ChangeCoalescer::flush()
{
    m_timer.stop();
    if (!isPending())
        return;
    const HomeChanges what = m_pending;
    // Cleared before the signal, so that an add from a connected slot starts a new batch.
    m_pending = {};
    m_sinceLast.restart();
    ++m_deliveries;
    emit due(what);
}

} // namespace Pc::Screens
