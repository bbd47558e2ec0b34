#pragma once
#include <QObject>

namespace Platform {

// Turns the system's stop requests (Ctrl+C, SIGTERM) into a Qt signal delivered on the
// event loop, so that the program can stop its services cleanly. One per process.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private:
    void onReadable();
};

} // namespace Platform
