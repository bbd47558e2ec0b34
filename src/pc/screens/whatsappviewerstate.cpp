#include "pc/screens/whatsappviewerstate.h"

#include "core/async.h"
#include "core/log.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "pc/secret/secretstore.h"
#include "pc/settings/pcsettings.h"
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/decryptedcopies.h"
#include "pc/whatsapp/runkeys.h"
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

// The protected key remembered for a phone: its own, else the one of every phone (the only
// kind files of earlier versions hold).
std::optional<QString> storedKeyFor(const Settings::PcSettings* settings, const QString& phone)
{
    if (!settings)
        return std::nullopt;
    if (const auto own = settings->waKeysByPhone.constFind(phone); own != settings->waKeysByPhone.cend())
        return *own;
    return settings->waKeyProtected;
}

} // namespace

WhatsAppViewerState::WhatsAppViewerState(WhatsAppViewerInputs inputs, QObject* parent)
    : QObject(parent), m_in(std::move(inputs))
{}

WhatsAppViewerState::~WhatsAppViewerState() = default;

QCoro::Task<> WhatsAppViewerState::start()
{
    QPointer<WhatsAppViewerState> self(this);
    Core::runDetached(probeKeyStore(), u"Portachiavi del sistema non verificato"_s);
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
    m_versions = std::move(found);
    m_loading = false;
    emit changed();
    if (!m_versions.isEmpty()) {
        // The version viewed last in this run, else the newest.
        int index = 0;
        if (const auto last = WhatsApp::lastViewedVersion()) {
            for (int i = 0; i < m_versions.size(); ++i)
                if (m_versions.at(i).dir == *last)
                    index = i;
        }
        QCoro::Task<> opening = open(index);
        co_await std::move(opening);
    }
}

QCoro::Task<> WhatsAppViewerState::probeKeyStore()
{
    QPointer<WhatsAppViewerState> self(this);
    auto secrets = m_in.secrets;
    QCoro::Task<bool> probing = secrets->available();
    const bool available = co_await std::move(probing);
    if (!self || available == !m_keyStoreMissing)
        co_return;
    m_keyStoreMissing = !available;
    emit changed();
}

std::optional<WaVersion> WhatsAppViewerState::openVersion() const
{
    if (m_openIndex < 0 || m_openIndex >= m_versions.size())
        return std::nullopt;
    return m_versions.at(m_openIndex);
}

void WhatsAppViewerState::closeArchive()
{
    // The database closes with its last holder: a worker may still be reading a chat from it.
    m_archive.reset();
}

void WhatsAppViewerState::close()
{
    ++m_openSerial; // an opening still running is dropped when it resumes
    // The version stays open for the next visit of this run.
    if (const auto version = openVersion())
        WhatsApp::parkArchive({version->dir, m_archive, m_archive ? m_chats : QList<WhatsApp::WaChat>{}});
    m_archive.reset();
}

QCoro::Task<> WhatsAppViewerState::open(int versionIndex, std::optional<QString> typedKey)
{
    if (versionIndex < 0 || versionIndex >= m_versions.size())
        co_return;
    QPointer<WhatsAppViewerState> self(this);
    const int serial = ++m_openSerial;
    auto current = [&self, serial] { return self && self->m_openSerial == serial; };
    closeArchive();
    const WaVersion version = m_versions.at(versionIndex);
    m_openIndex = versionIndex;
    m_error.reset();
    m_needsKey = false;
    m_chats.clear();
    m_selected.reset();
    m_messages.clear();
    ++m_chatSerial; // a chat of the archive before is no longer read
    m_readingMessages = false;
    m_matching.reset();
    m_status = Core::tr(u"Apro il backup…"_s);
    m_progress.reset();
    emit chatChanged();
    emit changed();

    if (!typedKey) {
        if (auto parked = WhatsApp::takeParkedArchive(version.dir)) {
            // Opened in this run with a key that worked; its copy and list are still there.
            m_archive = std::move(parked->archive);
            m_chats = std::move(parked->chats);
            m_status.reset();
            if (!m_chats.isEmpty())
                selectChat(m_chats.first().id);
            emit changed();
            co_return;
        }
    }

    // The typed key, else the key that opened this phone's backups in this run, else the
    // remembered one.
    std::optional<QByteArray> rootKey;
    if (typedKey) {
        rootKey = WhatsApp::parseUserKey(*typedKey);
    } else if (const auto kept = WhatsApp::runKeyFor(version.phone)) {
        rootKey = kept;
    } else if (const auto stored = storedKeyFor(m_in.settings(), version.phone)) {
        auto secrets = m_in.secrets;
        QCoro::Task<std::optional<QString>> unprotecting = secrets->unprotect(*stored);
        const auto keyText = co_await std::move(unprotecting);
        if (!current())
            co_return;
        rootKey = WhatsApp::parseUserKey(keyText.value_or(QString()));
    }
    if (!rootKey) {
        m_needsKey = true;
        m_status.reset();
        emit changed();
        co_return;
    }

    try {
        // One copy per version: a key that opened it before (or, not typed, a key of this run)
        // reuses it; another typed key must decrypt the database itself before it counts.
        const QByteArray digest = WhatsApp::keyDigest(*rootKey);
        std::optional<QString> folder;
        if (const auto copy = WhatsApp::decryptedCopyFor(version.dir);
            copy && QFileInfo::exists(QDir(copy->folder).filePath(MESSAGE_DB))
            && (!typedKey || copy->keyDigest == digest))
            folder = copy->folder;
        if (!folder) {
            QCoro::Task<QString> decrypting = decrypt(version, *rootKey, serial);
            folder = co_await std::move(decrypting);
        }
        if (!current())
            co_return;
        if (typedKey) {
            WhatsApp::keepRunKey(version.phone, *rootKey);
            // The chats do not wait on the keyring, which may be asking the user something.
            Core::runDetached(rememberKey(*typedKey, version.phone), u"Chiave di WhatsApp non ricordata"_s);
        }
        m_status = Core::tr(u"Leggo le chat…"_s);
        m_progress.reset();
        emit changed();
        QCoro::Task<> reading = readArchive(version, *folder, serial);
        co_await std::move(reading);
    } catch (const std::exception& e) {
        if (!current())
            co_return;
        failOpening(e);
    }
}

QCoro::Task<QString> WhatsAppViewerState::decrypt(WaVersion version, QByteArray rootKey, int serial)
{
    QPointer<WhatsAppViewerState> self(this);
    const QString folder = WhatsApp::newDecryptFolder();
    ++m_decryptions;
    try {
        QCoro::Task<void> messages = WhatsApp::decryptCrypt15File(version.msgstore(), QDir(folder).filePath(MESSAGE_DB),
                                                                  rootKey, [self, serial](double fraction) {
                                                                      if (!self || self->m_openSerial != serial)
                                                                          return;
                                                                      self->m_progress = fraction;
                                                                      emit self->changed();
                                                                  });
        co_await std::move(messages);
    } catch (...) {
        // A wrong key or a damaged file leaves no folder behind.
        QDir(folder).removeRecursively();
        throw;
    }
    if (QFileInfo::exists(version.waDb())) {
        try {
            QCoro::Task<void> contacts = WhatsApp::decryptCrypt15File(version.waDb(),
                                                                      QDir(folder).filePath(CONTACTS_DB), rootKey);
            co_await std::move(contacts);
        } catch (const std::exception& e) {
            // Only the contact names are lost.
            Core::Log::e(u"Contatti di WhatsApp non decifrati"_s, e);
            QFile::remove(QDir(folder).filePath(CONTACTS_DB));
        }
    }
    WhatsApp::rememberDecryptedFolder(version.dir, folder, WhatsApp::keyDigest(rootKey));
    co_return folder;
}

QCoro::Task<> WhatsAppViewerState::rememberKey(QString typed, QString phone)
{
    QPointer<WhatsAppViewerState> self(this);
    const int epoch = m_keyEpoch;
    auto secrets = m_in.secrets; // the store outlives a screen closed meanwhile
    typed.removeIf([](QChar c) { return c.isSpace(); });
    if (m_keyStoreMissing) {
        m_keyNote = KeyNote::InMemory;
        emit changed();
        co_return;
    }
    m_keyNote = KeyNote::Saving;
    emit changed();
    QCoro::Task<std::optional<QString>> protecting = secrets->protect(typed);
    const auto stored = co_await std::move(protecting);
    if (!self)
        co_return; // the settings went with the screen; the key stays for this run
    if (m_keyEpoch != epoch) {
        // "Dimentica la chiave" while the keyring answered: it keeps nothing either.
        if (stored) {
            QCoro::Task<void> dropping = secrets->forget(*stored);
            co_await std::move(dropping);
        }
        co_return;
    }
    const auto* settings = m_in.settings();
    if (!stored || !settings) {
        m_keyNote = KeyNote::NotSaved;
        emit changed();
        co_return;
    }
    // Each phone keeps its own key: a household's two phones have two.
    const std::optional<QString> replaced = settings->waKeysByPhone.contains(phone)
                                                ? std::optional(settings->waKeysByPhone.value(phone))
                                                : std::nullopt;
    QCoro::Task<> saving = m_in.storeKey(phone, *stored);
    m_keyNote = KeyNote::Saved;
    emit changed();
    try {
        co_await std::move(saving);
    } catch (const std::exception& e) {
        Core::Log::e(u"Impostazioni non salvate"_s, e);
    }
    if (replaced && *replaced != *stored) {
        QCoro::Task<void> dropping = secrets->forget(*replaced);
        co_await std::move(dropping);
    }
}

QCoro::Task<> WhatsAppViewerState::readArchive(WaVersion version, QString folder, int serial)
{
    QPointer<WhatsAppViewerState> self(this);
    const QDir dir(folder);
    std::optional<QString> contacts;
    if (QFileInfo::exists(dir.filePath(CONTACTS_DB)))
        contacts = dir.filePath(CONTACTS_DB);
    // The chat list of a large database takes seconds: read on a worker, the window stays live.
    struct Opened {
        std::shared_ptr<WhatsApp::WaArchive> archive;
        QList<WhatsApp::WaChat> chats;
    };
    QCoro::Task<Opened> reading = Core::onLongJobWorker([db = dir.filePath(MESSAGE_DB), root = m_in.backupRoot,
                                                         phone = version.phone, contacts, hook = m_in.readingChatList] {
        if (hook)
            hook();
        auto archive = std::make_shared<WhatsApp::WaArchive>(
            WhatsApp::WaArchive::open(db, phoneNamesFor(root, phone), contacts, true));
        QList<WhatsApp::WaChat> chats = archive->chats();
        return Opened{std::move(archive), std::move(chats)};
    });
    Opened opened = co_await std::move(reading);
    if (!self || self->m_openSerial != serial) {
        opened.archive->close();
        co_return;
    }
    m_archive = std::move(opened.archive);
    m_chats = std::move(opened.chats);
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
    ++m_keyEpoch; // a key still on its way to the keyring is dropped
    m_keyNote.reset();
    closeArchive();
    WhatsApp::cleanupDecryptedWhatsApp();
    WhatsApp::forgetRunKeys();
    const auto* settings = m_in.settings();
    if (settings && (settings->waKeyProtected || !settings->waKeysByPhone.isEmpty())) {
        // Every phone's key goes: forgetting is for the PC, not for one phone.
        QStringList stored = settings->waKeysByPhone.values();
        if (settings->waKeyProtected)
            stored.append(*settings->waKeyProtected);
        try {
            QCoro::Task<> saving = m_in.forgetKeys();
            co_await std::move(saving);
        } catch (const std::exception& e) {
            Core::Log::e(u"Impostazioni non salvate"_s, e);
        }
        if (!self)
            co_return;
        auto secrets = m_in.secrets;
        for (const QString& one : stored) {
            QCoro::Task<void> forgetting = secrets->forget(one);
            co_await std::move(forgetting);
        }
        if (!self)
            co_return;
    }
    QCoro::Task<> opening = open(m_openIndex);
    co_await std::move(opening);
}

void WhatsAppViewerState::selectChat(qint64 chatId)
{
    if (!m_archive)
        return;
    m_selected = chatId;
    Core::runDetached(readMessages(chatId, ++m_chatSerial), u"Lettura dei messaggi non riuscita"_s);
}

QCoro::Task<> WhatsAppViewerState::readMessages(qint64 chatId, int serial)
{
    QPointer<WhatsAppViewerState> self(this);
    m_readingMessages = true;
    emit changed();
    // A long chat takes a second or more: read on a worker. The archive is shared, so that
    // it outlives a screen closed meanwhile.
    QList<WhatsApp::WaMessage> messages;
    try {
        QCoro::Task<QList<WhatsApp::WaMessage>> reading = Core::onLongJobWorker(
            [archive = m_archive, chatId, range = m_range] { return chatMessages(*archive, chatId, range); });
        messages = co_await std::move(reading);
    } catch (const std::exception& e) {
        Core::Log::e(u"Lettura dei messaggi non riuscita"_s, e);
    }
    if (!self || self->m_chatSerial != serial)
        co_return;
    m_readingMessages = false;
    m_messages = std::move(messages);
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
    const auto* settings = m_in.settings ? m_in.settings() : nullptr;
    return settings && (settings->waKeyProtected || !settings->waKeysByPhone.isEmpty());
}

bool WhatsAppViewerState::canForgetKey() const
{
    return keyRemembered() || WhatsApp::hasRunKeys() || WhatsApp::hasDecryptedCopies();
}

std::optional<QString> WhatsAppViewerState::keyNote() const
{
    if (!m_keyNote)
        return std::nullopt;
    switch (*m_keyNote) {
    case KeyNote::Saving: return Core::tr(u"Salvo la chiave su questo PC…"_s);
    case KeyNote::Saved:
        return Core::tr(u"Chiave ricordata su questo PC: la prossima volta le chat si aprono senza chiederla."_s);
    case KeyNote::NotSaved:
        return Core::tr(u"La chiave non è stata ricordata su questo PC: vale finché Vellmora+ resta aperto."_s);
    case KeyNote::InMemory:
        return Core::tr(
            u"Chiave tenuta solo in memoria finché Vellmora+ resta aperto: su questo PC non c'è un portachiavi del sistema."_s);
    }
    return std::nullopt;
}

std::optional<QString> WhatsAppViewerState::mediaFor(const WhatsApp::WaMessage& message) const
{
    const auto version = openVersion();
    if (!version)
        return std::nullopt;
    return mediaFile(m_in.backupRoot, *version, message);
}

} // namespace Pc::Screens
