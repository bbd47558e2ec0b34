#pragma once
// The WhatsApp viewer's rules without the screen: the backup versions found in the store and
// their labels, the chat search by name or number, the people/groups filter, the messages a
// chat shows and where a message's media lies on the PC.
#include "pc/messages/messagesfilter.h"
#include "pc/whatsapp/waarchive.h"
#include "pc/whatsapp/wachat.h"
#include "pc/whatsapp/wamessage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pc::Screens {

// One stored WhatsApp backup version.
struct WaVersion {
    QString phone; // the paired phone's name
    QString app;   // "WhatsApp", "WhatsApp Business"
    QString stamp; // the version folder's name, "2025-03-05 14.30"
    QString dir;   // the version folder
    QString msgstore() const;
    QString waDb() const;
};

enum class ChatKind { All = 0, People = 1, Groups = 2 };

// Every version of the phones that has its message database, newest stamp first. A folder
// that cannot be listed counts as empty.
QList<WaVersion> findVersions(const QString& backupRoot, const QStringList& phones);
// "WhatsApp · backup del 05/03/2025 alle 14:30", with " (phone)" after the app when there
// are two phones or more.
QString versionLabel(const WaVersion& version, int phoneCount);

// Names from the newest address-book export of the phone; none when it has none or it
// cannot be read.
WhatsApp::WaArchive::Names phoneNamesFor(const QString& backupRoot, const QString& phone);

// The query, trimmed and lower-cased, in the name; with 3 digits or more, its digits in the address.
bool nameMatches(const WhatsApp::WaChat& chat, const QString& query);
// Ids of the chats matching a non-empty query; none for an empty one.
std::optional<QSet<qint64>> matchingChats(const QList<WhatsApp::WaChat>& chats, const QString& query);
// The chats of the list: those matching the query (when it was applied), of the kind.
QList<WhatsApp::WaChat> shownChats(const QList<WhatsApp::WaChat>& chats, const std::optional<QSet<qint64>>& matching,
                                   ChatKind kind);
// The chat to show after a search: the first match when the selected one does not match.
std::optional<qint64> chatToShow(const QList<WhatsApp::WaChat>& chats, const std::optional<QSet<qint64>>& matching,
                                 const std::optional<qint64>& selected);
int groupCount(const QList<WhatsApp::WaChat>& chats);

// A chat's messages in the range (its end day included) that have something to show.
QList<WhatsApp::WaMessage> chatMessages(const WhatsApp::WaArchive& archive, qint64 chatId,
                                        const std::optional<Messages::DateRange>& range);

// The file on the PC holding the message's media: the phone folder's copy of the app's media
// folder. None without media, and for a path that would leave that folder.
std::optional<QString> mediaFile(const QString& backupRoot, const WaVersion& version,
                                 const WhatsApp::WaMessage& message);

} // namespace Pc::Screens
