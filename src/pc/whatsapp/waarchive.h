#pragma once
// A decrypted WhatsApp message database opened for reading: the chat list with human names
// and the messages of a chat. Used from one thread; every query loads its whole result.
#include "pc/sqlite/sqlitedatabase.h"
#include "pc/whatsapp/wachat.h"
#include "pc/whatsapp/wamessage.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Pc::WhatsApp {

class WaArchive {
public:
    // Display names by phone-number key (see _key) or by full WhatsApp address.
    using Names = QHash<QString, QString>;

    // WhatsApp's fixed server parts of addresses.
    static inline const QString USER_SERVER = QStringLiteral("s.whatsapp.net");
    static inline const QString GROUP_SERVER = QStringLiteral("g.us");

    // Opens msgstore.db read-only, with names from the phone's address book (copied) and from
    // WhatsApp's contacts database when given. privateCopies: both files are private decrypted
    // copies that nothing else writes. Throws WaFormatException when the core tables are
    // missing and Sqlite::SqliteError when the file is not a readable database.
    static WaArchive open(const QString& messageDb, const Names& names,
                          const std::optional<QString>& contactsDb = std::nullopt, bool privateCopies = false);

    // The chats newest first, rows of one person merged; remembers the merge for messages().
    QList<WaChat> chats();
    // WhatsApp caps a message at 65,536 characters; a text far beyond that is not a real
    // phone's and would take gigabytes to show.
    static constexpr qint64 MAX_MESSAGE_TEXT_BYTES = 1024 * 1024;

    // A chat's messages in time order; from inclusive, to exclusive. Throws
    // WaFormatException for a message text over MAX_MESSAGE_TEXT_BYTES.
    QList<WaMessage> messages(qint64 chatId, const std::optional<QDateTime>& from = std::nullopt,
                              const std::optional<QDateTime>& to = std::nullopt) const;
    // The same messages given one at a time, none of them kept: an export walks a long chat
    // without holding it.
    void forEachMessage(qint64 chatId, const std::function<void(const WaMessage&)>& visit,
                        const std::optional<QDateTime>& from = std::nullopt,
                        const std::optional<QDateTime>& to = std::nullopt) const;
    // The name to show for an address: the subject when there is one, a known name, else the number.
    QString nameFor(const std::optional<QString>& address, const std::optional<QString>& subject = std::nullopt) const;
    // The key a phone number's digits are looked up under: the last 9 digits at most.
    static QString _key(const QString& digits);

    void close() { m_db.close(); }

private:
    WaArchive() = default;
    void loadContacts(const QString& contactsDb, bool privateCopy);
    void loadLidMap();

    Sqlite::SqliteDatabase m_db;
    Names m_names;
    QHash<QString, QString> m_lidToPhone;
    QHash<qint64, QList<qint64>> m_chatRowIds;
};

} // namespace Pc::WhatsApp
