#pragma once
// What the WhatsApp viewer shows and does, without widgets: the versions of the paired
// phones, the key (typed or remembered through the SecretStore), the decryption on a
// background worker with its progress, the open archive and its chat list, the selected
// chat's messages and the filters. The screen draws it and redraws on changed().
#include "pc/messages/messagesfilter.h"
#include "pc/screens/whatsappviewermodel.h"
#include "pc/whatsapp/waarchive.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace Pc::Settings {
class PcSettings;
}
namespace Pc::Secret {
class SecretStore;
}

namespace Pc::Screens {

struct WhatsAppViewerInputs {
    QString backupRoot;
    QStringList phones; // the paired phones' names, in pairing order
    std::function<const Settings::PcSettings*()> settings;
    // Stores a phone's protected key in the settings and saves them.
    std::function<QCoro::Task<>(QString phone, QString protectedKey)> storeKey;
    // Drops every stored key (each phone's and the shared one) and saves the settings.
    std::function<QCoro::Task<>()> forgetKeys;
    std::shared_ptr<Secret::SecretStore> secrets;
    // Called on the reading worker just before a chat list is read; tests hold the reading
    // there to see the window answer meanwhile.
    std::function<void()> readingChatList;
};

class WhatsAppViewerState : public QObject {
    Q_OBJECT
public:
    explicit WhatsAppViewerState(WhatsAppViewerInputs inputs, QObject* parent = nullptr);
    ~WhatsAppViewerState() override;

    // Searches the versions on a worker and opens the newest with the remembered key.
    QCoro::Task<> start();
    // Opens a version; typedKey: the text of the key form, else the remembered key.
    QCoro::Task<> open(int versionIndex, std::optional<QString> typedKey = std::nullopt);
    // The key form's button: an error when the text is no key, else opens the version with it.
    QCoro::Task<> submitKey(QString text);
    QCoro::Task<> forgetKey();

    void selectChat(qint64 chatId);
    // Runs the name search now with this query (the screen debounces the typing).
    void applyQuery(const QString& query);
    void setKind(ChatKind kind);
    void setRange(const std::optional<Messages::DateRange>& range);
    // The screen is closed: the archive goes, the decrypted copies stay for this run.
    void close();

    const WhatsAppViewerInputs& inputs() const { return m_in; }
    bool loading() const { return m_loading; }
    const QList<WaVersion>& versions() const { return m_versions; }
    int openIndex() const { return m_openIndex; }
    std::optional<WaVersion> openVersion() const;
    bool needsKey() const { return m_needsKey; }
    const std::optional<QString>& status() const { return m_status; }
    const std::optional<double>& progress() const { return m_progress; }
    const std::optional<QString>& error() const { return m_error; }
    WhatsApp::WaArchive* archive() const { return m_archive.get(); }
    const QList<WhatsApp::WaChat>& chats() const { return m_chats; }
    QList<WhatsApp::WaChat> shownChats() const;
    const std::optional<qint64>& selected() const { return m_selected; }
    std::optional<WhatsApp::WaChat> selectedChat() const;
    const QList<WhatsApp::WaMessage>& messages() const { return m_messages; }
    // The selected chat's messages are being read (on a worker).
    bool readingMessages() const { return m_readingMessages; }
    ChatKind kind() const { return m_kind; }
    const std::optional<Messages::DateRange>& range() const { return m_range; }
    bool keyRemembered() const;
    // "Dimentica la chiave" has something to do: a remembered key, a key kept for this run
    // or decrypted copies.
    bool canForgetKey() const;
    // The system has no keyring to remember the key in: it is kept for this run only.
    bool keyStoreMissing() const { return m_keyStoreMissing; }
    // What became of the typed key, in one line; none before a key was typed.
    std::optional<QString> keyNote() const;
    std::optional<QString> mediaFor(const WhatsApp::WaMessage& message) const;
    // Databases decrypted by this screen (reopening a version decrypted before does not count).
    int decryptions() const { return m_decryptions; }

signals:
    void changed();
    // The selected chat or its filtered messages changed.
    void chatChanged();

private:
    void closeArchive();
    // Decrypts the version into a new private folder; the folder, or throws.
    QCoro::Task<QString> decrypt(WaVersion version, QByteArray rootKey, int serial);
    QCoro::Task<> rememberKey(QString typed, QString phone);
    QCoro::Task<> probeKeyStore();
    QCoro::Task<> readMessages(qint64 chatId, int serial);
    QCoro::Task<> readArchive(WaVersion version, QString folder, int serial);
    void failOpening(const std::exception& e);
    void applyFilters();

    WhatsAppViewerInputs m_in;
    bool m_loading = true;
    QList<WaVersion> m_versions;
    int m_openIndex = -1;
    int m_openSerial = 0;
    bool m_needsKey = false;
    std::optional<QString> m_status;
    std::optional<double> m_progress;
    std::optional<QString> m_error;
    std::shared_ptr<WhatsApp::WaArchive> m_archive;
    QList<WhatsApp::WaChat> m_chats;
    std::optional<qint64> m_selected;
    QList<WhatsApp::WaMessage> m_messages;
    QString m_query;
    std::optional<QSet<qint64>> m_matching;
    ChatKind m_kind = ChatKind::All;
    std::optional<Messages::DateRange> m_range;
    int m_decryptions = 0;
    int m_chatSerial = 0;
    bool m_readingMessages = false;
    enum class KeyNote { Saving, Saved, NotSaved, InMemory };
    std::optional<KeyNote> m_keyNote;
    bool m_keyStoreMissing = false;
    int m_keyEpoch = 0; // counts "Dimentica la chiave"
};

} // namespace Pc::Screens
