#pragma once
// The running PC's side of the command-line administration (adminrequest.h): holds the
// lock that tells the tool a PC runs, and answers the request files of the admin folder
// through the home controller, which owns the settings record.
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QObject>
#include <QTimer>
#include <QCoro/QCoroTask>

namespace Pc {
class HomeController;
}

namespace Pc::Admin {

class AdminChannel : public QObject {
    Q_OBJECT
public:
    explicit AdminChannel(HomeController& controller, QObject* parent = nullptr);
    ~AdminChannel() override;

    // Takes the lock (waiting up to `wait` for a tool changing the settings file of a
    // stopped PC). Call before the controller loads its settings. False, with a log line,
    // when the lock could not be taken: the commands then see no running PC.
    bool lock(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Starts answering requests; those left over from an earlier run are removed.
    void start();

private:
    void answerPending();
    QCoro::Task<> answer(QString requestPath);

    HomeController& m_controller;
    QLockFile m_lock;
    QFileSystemWatcher m_watcher;
    // A watcher may miss an event on some file systems: a slow poll as well.
    QTimer m_poll;
    QSet<QString> m_inProgress;
};

} // namespace Pc::Admin
