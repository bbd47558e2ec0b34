#pragma once
// Exports chosen chats one after the other as protected chat files, each followed by its
// report, on a long-job worker. Progress comes per chat; a cancelled or failed chat leaves
// neither its chat file nor its report behind (chats finished before stay). Interface
// thread; the password never reaches the log.
#include "pc/qvchat/qvchatcontent.h"
#include "pc/qvchat/qvchatwriter.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace Pc::Qvchat {

struct ChatExportInputs {
    QList<QvchatChat> chats; // in the order to export
    // Called on the chat's worker when its turn comes (the interface thread stays free): the
    // chat's messages, walked there a few times and never held whole, so that a long chat
    // costs no more memory than a short one. The caller keeps what they read alive and
    // unchanged until the job ends.
    std::function<MessageSource(qint64 chatId)> messagesOf;
    MediaFor mediaFor;
    QString password;
    std::optional<QString> phone;
    QString folder;
    QDateTime startedAt = QDateTime::currentDateTime(); // gives the files' time stamp
};

// The result of one chat's worker.
struct ChatExportOutcome {
    bool cancelled = false;
    QString error; // empty when the chat was written
};

class ChatExportJob : public QObject {
    Q_OBJECT
public:
    explicit ChatExportJob(ChatExportInputs inputs, QObject* parent = nullptr);
    // A chat still being written is stopped; its worker removes what it had begun.
    ~ChatExportJob() override;

    void start();
    // Stops after the current step; cancelled() follows once the partial files are gone.
    void cancel();
    bool running() const { return m_running; }

signals:
    void chatStarted(int number, int count, const QString& chatName); // number from 1
    void progress(double fraction);                                   // of the current chat's media
    void finished();
    void failed(); // logged; the dialog shows its own text
    void cancelled();

private:
    void startChat();
    void chatDone();

    ChatExportInputs m_inputs;
    int m_next = 0;
    bool m_running = false;
    QString m_currentFile;
    QFutureWatcher<ChatExportOutcome> m_watcher;
};

} // namespace Pc::Qvchat
