#pragma once
// Quick send: the phone files and notes go to (the send target), the PC's send of files to it,
// the notes of this run and the files received from phones. Lives on the event-loop thread;
// created and started by the home controller, which feeds it the receiver's notices and
// forwards changed(). The error banner stays the controller's: this service sets it through
// the function it is given and reports HomeChange::Error with its own change.
#include "core/identity/deviceinfo.h"
#include "core/transfer/backupactivity.h"
#include "pc/homechanges.h"
#include "pc/quicksendstate.h"
#include "pc/sharednote.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace Core::Transfer {
class Sender;
}

namespace Pc {

class QuickSendService : public QObject {
    Q_OBJECT
public:
    using DeviceInfo = Core::Identity::DeviceInfo;
    using SetError = std::function<void(std::optional<QString> message)>;
    using TokenFor = std::function<std::optional<QString>(const DeviceInfo& phone)>;

    explicit QuickSendService(SetError setError, QObject* parent = nullptr);
    ~QuickSendService() override;

    // The sender of this PC's descriptor; before it nothing is sent.
    void start(const DeviceInfo& pcInfo, TokenFor tokenFor);
    Core::Transfer::Sender* sender() const { return m_sender.get(); }

    const QuickSendState& state() const { return m_state; }
    const std::optional<DeviceInfo>& sendTarget() const { return m_sendTarget; }
    // Ignored while a send runs.
    void setSendTarget(const DeviceInfo& phone);
    // A phone seen on the network: it becomes the target when `select`, when there is none,
    // or when it is the target (its latest address wins). No change is reported.
    void offerTarget(const DeviceInfo& phone, bool select);
    // The target when it is no longer paired: `fallback` instead. No change is reported.
    void replaceTarget(std::optional<DeviceInfo> fallback);

    // The regular files among `paths` to sendTarget; one send at a time. `askPin` asks the
    // user for the PIN that the phone may want (without it such a send fails with a message).
    using PinPrompt = std::function<QCoro::Task<std::optional<QString>>(QString alias, bool wrongBefore)>;
    QCoro::Task<> send(QStringList paths, PinPrompt askPin = {});
    void cancelSend();
    // None when the note arrived, else the text to show under the notes' button.
    QCoro::Task<std::optional<QString>> sendNote(QString text);

    const QList<SharedNote>& notes() const { return m_notes; } // newest first
    void addNote(SharedNote note);
    const std::optional<QString>& receiveStatus() const { return m_receiveStatus; }
    const QList<Core::Transfer::ReceivedFile>& receivedFiles() const { return m_receivedFiles; } // newest first

    // The receiver's notices.
    void onReceiving(const QString& alias, const QString& fileName);
    void onReceived(const Core::Transfer::ReceivedFile& file);
    void onStatus(const QString& message);

signals:
    void changed(Pc::HomeChanges what);
    // A passing message for the bottom of the window.
    void shortMessage(const QString& text, int milliseconds);

private:
    SetError m_setError;
    std::unique_ptr<Core::Transfer::Sender> m_sender;
    QuickSendState m_state;
    std::optional<DeviceInfo> m_sendTarget;
    std::optional<QString> m_receiveStatus;
    QList<Core::Transfer::ReceivedFile> m_receivedFiles;
    QList<SharedNote> m_notes;
};

} // namespace Pc
