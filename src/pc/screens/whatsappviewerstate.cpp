/*
 * Drives the viewer from the list of versions to an open archive: start() finds the versions and
 * opens the first, open() gets a key, decrypts or reuses a copy, and readArchive() loads the chats
 * and selects one. Awaits let other calls run in between, so each open() takes a new m_openSerial
 * and gives up once that number has moved on or the object is gone. Search and date range both go
 * through applyFilters(), which reloads the selected chat. Changes are announced by changed(), and
 * those to the open chat by chatChanged() as well.
 */
#include "pc/screens/whatsappviewerstate.h"

#include "core/log.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "pc/secret/secretstore.h"
#include "pc/settings/pcsettings.h"
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/decryptedcopies.h"
#include "pc/whatsapp/waformatexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace Pc::Screens {
namespace {
const QString MESSAGE_DB = u"msgstore.db"_s;
const QString CONTACTS_DB = u"wa.db"_s;
} // namespace

WhatsAppViewerState::WhatsAppViewerState(WhatsAppViewerInputs inputs, QObject* parent)
    : QObject(parent), m_in(std::move(inputs))
{
}

WhatsAppViewerState::~WhatsAppViewerState() = default;

QCoro::Task<> WhatsAppViewerState::start()
{
    QPointer<WhatsAppViewerState> self(this);
    QList<WaVersion> found;
    try {
        // Tasks are made before they are awaited: GCC mishandles temporaries in co_await.
        QCoro::Task<QList<WaVersion>> search = Core::onLongJobWorker(
            [root = m_in.backupRoot, phones = m_in.phones] { return findVersions(root, phones); });
        found = co_await std::move(search);
    } catch (const std::exception& e) {
        Core::Log::e(u"Backup di WhatsApp non elencabili"_s, e);
    }
    if (!self)
        co_return;
    // Reached after a failed search too: the list is then empty and loading still ends.
    m_versions = std::move(found);
    m_loading = false;
    emit changed();
    if (!m_versions.isEmpty()) {
        // findVersions() sorts newest first, so index 0 is the latest backup.
        QCoro::Task<> opening = open(0);
        co_await std::move(opening);
    }
}

std::optional<WaVersion> WhatsAppViewerState::openVersion() const
{
    if (m_openIndex < 0 || m_openIndex >= m_versions.size())
        return std::nullopt;
    return m_versions.at(m_openIndex);
}

void WhatsAppViewerState::closeArchive()
{
    if (m_archive)
        m_archive->close();
    m_archive.reset();
}

void WhatsAppViewerState::close()
{
    ++m_openSerial;  // an opening still running is dropped when it resumes
    closeArchive();
}

QCoro::Task<> WhatsAppViewerState::open(int versionIndex, std::optional<QString> typedKey)
{
    if (versionIndex < 0 || versionIndex >= m_versions.size())
        co_return;
    QPointer<WhatsAppViewerState> self(this);
    // If opening 1 is still decrypting when another version is chosen, the serial becomes 2; the
    // first one then finds current() false on resuming and returns without touching the new one's
    // state.
    const int serial = ++m_openSerial;
    auto current = [&self, serial] { return self && self->m_openSerial == serial; };
    // All state of the previous version is cleared before the first await, so its chats and
    // messages are not shown under the new version. m_range is kept and applies to the next chat
    // selected.
    closeArchive();
    const WaVersion version = m_versions.at(versionIndex);
    m_openIndex = versionIndex;
    m_error.reset();
    m_needsKey = false;
    m_chats.clear();
    m_selected.reset();
    m_messages.clear();
    m_matching.reset();
    m_status = Core::tr(u"Apro il backup…"_s);
    m_progress.reset();
    emit chatChanged();
    emit changed();

    std::optional<QString> keyText = typedKey;
    // A typed key takes precedence over the stored one, which is then not even unprotected.
    if (!keyText) {
        const auto* settings = m_in.settings();
        if (settings && settings->waKeyProtected) {
            QCoro::Task<std::optional<QString>> unprotecting = m_in.secrets->unprotect(*settings->waKeyProtected);
            keyText = co_await std::move(unprotecting);
            if (!current())
                co_return;
        }
    }
    const auto rootKey = WhatsApp::parseUserKey(keyText.value_or(QString()));
    // Without a usable key the opening ends here, asking for one but setting no error. submitKey()
    // starts a new opening later.
    if (!rootKey) {
        m_needsKey = true;
        m_status.reset();
        emit changed();
        co_return;
    }

    try {
        // A typed key reuses nothing: the copy of this run may come from another key, and a
        // typed key is remembered only once it has decrypted the database itself.
        std::optional<QString> folder = typedKey ? std::nullopt : WhatsApp::decryptedFolderFor(version.dir);
        // A remembered folder counts only while it still holds the message database; otherwise the
        // backup is decrypted again.
        if (!folder || !QFileInfo::exists(QDir(*folder).filePath(MESSAGE_DB))) {
            QCoro::Task<QString> decrypting = decrypt(version, *rootKey, serial);
            folder = co_await std::move(decrypting);
        }
        // Decrypting does not stop when the opening is superseded: the finished copy is still
        // remembered, and a later opening without a typed key can reuse it.
        if (!current())
            co_return;
        // A key that fails to decrypt throws above and never gets here, so it does not replace the
        // stored one.
        if (typedKey) {
            QCoro::Task<> remembering = rememberKey(*typedKey);
            co_await std::move(remembering);
            if (!current())
                co_return;
        }
        m_status = Core::tr(u"Leggo le chat…"_s);
        m_progress.reset();
        emit changed();
        readArchive(version, *folder);
    } catch (const std::exception& e) {
        // An error from an abandoned opening must not overwrite the state of the one that followed
        // it.
        if (!current())
            co_return;
        failOpening(e);
    }
}

// The parameters are copies because the coroutine outlives the call. After the first await it uses
// only these and its locals, so it can finish without the object.
QCoro::Task<QString> WhatsAppViewerState::decrypt(WaVersion version, QByteArray rootKey, int serial)
{
    QPointer<WhatsAppViewerState> self(this);
    const QString folder = WhatsApp::newDecryptFolder();
    ++m_decryptions;
    QCoro::Task<void> messages = WhatsApp::decryptCrypt15File(
        version.msgstore(), QDir(folder).filePath(MESSAGE_DB), rootKey, [self, serial](double fraction) {
            // Progress of a superseded opening is dropped, otherwise it would move the bar of the
            // current one.
            if (!self || self->m_openSerial != serial)
                return;
            self->m_progress = fraction;
            emit self->changed();
        });
    co_await std::move(messages);
    if (QFileInfo::exists(version.waDb())) {
        try {
            QCoro::Task<void> contacts = WhatsApp::decryptCrypt15File(version.waDb(), QDir(folder).filePath(CONTACTS_DB), rootKey);
            co_await std::move(contacts);
        } catch (const std::exception& e) {
            // Only the contact names are lost.
            Core::Log::e(u"Contatti di WhatsApp non decifrati"_s, e);
            // readArchive() takes the contacts whenever this file exists, so a partial one has to
            // go.
            QFile::remove(QDir(folder).filePath(CONTACTS_DB));
        }
    }
    // Comes after the message database is complete: a failure there throws first, so an unfinished
    // folder is not remembered.
    WhatsApp::rememberDecryptedFolder(version.dir, folder);
    co_return folder;
}

QCoro::Task<> WhatsAppViewerState::rememberKey(QString typed)
{
    QPointer<WhatsAppViewerState> self(this);
    // A key pasted in groups, such as "ab12 cd34", is stored as "ab12cd34".
    typed.removeIf([](QChar c) { return c.isSpace(); });
    QCoro::Task<std::optional<QString>> protecting = m_in.secrets->protect(typed);
    const auto stored = co_await std::move(protecting);
    // If protecting yields nothing, the key serves for this opening but is not remembered.
    if (!self || !stored)
        co_return;
    auto* settings = m_in.settings();
    if (!settings)
        co_return;
    // Set in memory first, so if the save fails the key still serves until the program ends.
    settings->waKeyProtected = *stored;
    try {
        QCoro::Task<> saving = m_in.saveSettings();
        co_await std::move(saving);
    } catch (const std::exception& e) {
        Core::Log::e(u"Impostazioni non salvate"_s, e);
    }
}

void WhatsAppViewerState::readArchive(const WaVersion& version, const QString& folder)
{
    const QDir dir(folder);
    std::optional<QString> contacts;
    // The contacts are optional: without the file the archive opens with no contacts path.
    if (QFileInfo::exists(dir.filePath(CONTACTS_DB)))
        contacts = dir.filePath(CONTACTS_DB);
    m_archive = std::make_unique<WhatsApp::WaArchive>(WhatsApp::WaArchive::open(
        dir.filePath(MESSAGE_DB), phoneNamesFor(m_in.backupRoot, version.phone), contacts, true));
    m_chats = m_archive->chats();
    Core::Log::i(u"Chat WhatsApp aperte: "_s + QString::number(m_chats.size()) + u" chat ("_s + version.app + u", "_s
                 + version.stamp + u')');
    m_status.reset();
    if (!m_chats.isEmpty())
        selectChat(m_chats.first().id);
    emit changed();
}

void WhatsAppViewerState::failOpening(const std::exception& e)
{
    closeArchive();
    m_chats.clear();
    m_status.reset();
    m_progress.reset();
    // The type of the exception decides what the user can do: a decryption error asks for the key
    // again, a format error shows its own message, and anything else gets a general text.
    if (const auto* crypt = dynamic_cast<const WhatsApp::WaCryptException*>(&e)) {
        Core::Log::e(u"Backup WhatsApp non apribile"_s, crypt->message());
        m_error = crypt->message();
        m_needsKey = true;
    } else if (const auto* format = dynamic_cast<const WhatsApp::WaFormatException*>(&e)) {
        Core::Log::e(u"Lettura delle chat non riuscita"_s, e);
        m_error = format->message();
    } else {
        Core::Log::e(u"Lettura delle chat non riuscita"_s, e);
        m_error = Core::tr(u"Non riesco a leggere questo backup di WhatsApp."_s);
    }
    emit changed();
}

QCoro::Task<> WhatsAppViewerState::submitKey(QString text)
{
    // A malformed key is refused before open() is called, so the present state stays and only the
    // error changes.
    if (!WhatsApp::parseUserKey(text)) {
        m_error = Core::tr(u"La chiave deve avere 64 caratteri (numeri da 0 a 9 e lettere da a a f)."_s);
        emit changed();
        co_return;
    }
    QCoro::Task<> opening = open(m_openIndex, text);
    co_await std::move(opening);
}

QCoro::Task<> WhatsAppViewerState::forgetKey()
{
    QPointer<WhatsAppViewerState> self(this);
    // Closed before the cleanup, so that no open database stands in its way.
    closeArchive();
    WhatsApp::cleanupDecryptedWhatsApp();
    auto* settings = m_in.settings();
    if (settings && settings->waKeyProtected) {
        // Copied before the reset, because forget() needs the value after the settings have
        // dropped it.
        const QString stored = *settings->waKeyProtected;
        settings->waKeyProtected.reset();
        try {
            QCoro::Task<> saving = m_in.saveSettings();
            co_await std::move(saving);
        } catch (const std::exception& e) {
            Core::Log::e(u"Impostazioni non salvate"_s, e);
        }
        if (!self)
            co_return;
        QCoro::Task<void> forgetting = m_in.secrets->forget(stored);
        co_await std::move(forgetting);
        if (!self)
            co_return;
    }
    // With the stored key and the copies gone, this opening ends by asking for a key.
    QCoro::Task<> opening = open(m_openIndex);
    co_await std::move(opening);
}

void WhatsAppViewerState::selectChat(qint64 chatId)
{
    if (!m_archive)
        return;
    m_selected = chatId;
    // Messages are read again on every call, even for the chat already selected; setRange() relies
    // on this through applyFilters().
    m_messages = chatMessages(*m_archive, chatId, m_range);
    emit chatChanged();
    emit changed();
}

void WhatsAppViewerState::applyQuery(const QString& query)
{
    m_query = query;
    applyFilters();
}

void WhatsAppViewerState::applyFilters()
{
    if (!m_archive)
        return;
    m_matching = matchingChats(m_chats, m_query);
    // Usually returns the current selection, which is then reloaded. With nothing selected and no
    // match to move to, only the list is redrawn.
    if (const auto target = chatToShow(m_chats, m_matching, m_selected))
        selectChat(*target);
    else
        emit changed();
}

void WhatsAppViewerState::setKind(ChatKind kind)
{
    // The selection is not touched, so an open chat stays open even when the new kind hides it
    // from the list.
    m_kind = kind;
    emit changed();
}

void WhatsAppViewerState::setRange(const std::optional<Messages::DateRange>& range)
{
    m_range = range;
    applyFilters();
}

QList<WhatsApp::WaChat> WhatsAppViewerState::shownChats() const
{
    // The qualifier is needed because this method hides the free function of the same name.
    return Screens::shownChats(m_chats, m_matching, m_kind);
}

std::optional<WhatsApp::WaChat> WhatsAppViewerState::selectedChat() const
{
    if (!m_selected)
        return std::nullopt;
    for (const auto& chat : m_chats)
        if (chat.id == *m_selected)
            return chat;
    return std::nullopt;
}

bool WhatsAppViewerState::keyRemembered() const
{
    // Also answers false when no settings function was supplied, which the other methods do not
    // test.
    const auto* settings = m_in.settings ? m_in.settings() : nullptr;
    return settings && settings->waKeyProtected;
}

std::optional<QString> WhatsAppViewerState::mediaFor(const WhatsApp::WaMessage& message) const
{
    const auto version = openVersion();
    if (!version)
        return std::nullopt;
    return mediaFile(m_in.backupRoot, *version, message);
}

} // namespace Pc::Screens
