#pragma once
// Gathers the controller's changes and hands them on at most once per interval: the first
// change after a quiet spell goes out on the next turn of the event loop, the ones that
// follow wait for the interval to end and go out together. Interface thread; the home
// window owns one, so that a backup of many small files redraws a few times a second
// rather than once per file.
#include "pc/homechanges.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace Pc::Screens {

class ChangeCoalescer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DEFAULT_INTERVAL{250};
    explicit ChangeCoalescer(std::chrono::milliseconds interval = DEFAULT_INTERVAL, QObject* parent = nullptr);

    void add(HomeChanges what);
    // Hands on what is pending now, if anything.
    void flush();
    bool isPending() const { return m_pending != HomeChanges(); }
    // How many times changes were handed on.
    int deliveries() const { return m_deliveries; }

signals:
    void due(Pc::HomeChanges what);

private:
    std::chrono::milliseconds m_interval;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    HomeChanges m_pending;
    int m_deliveries = 0;
};

} // namespace Pc::Screens
