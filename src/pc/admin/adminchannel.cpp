/*
 * Answers administration requests that a command-line tool leaves as files in a folder, by writing
 * an answer file beside each one. lock() has to succeed before start(), which clears old leftovers
 * and then lets a folder watcher and a timer both lead to answerPending(). That starts one
 * answer() coroutine per request file, with m_inProgress keeping a path from being taken twice.
 * answer() reads and removes the request, runs the command through the HomeController and turns
 * errors into an answer with "ok" false.
 */
#include "pc/admin/adminchannel.h"

#include "core/async.h"
#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/privatefiles.h"
#include "core/translations.h"
#include "pc/admin/adminrequest.h"
#include "pc/homecontroller.h"
#include "pc/privatestore.h"
#include "pc/settings/pcsettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Json;

namespace Pc::Admin {

namespace {

// A request or answer older than this at start belongs to a tool that gave up.
constexpr qint64 LEFTOVER_SECONDS = 60;

// The path must end in REQUEST_SUFFIX, as the filter in answerPending() ensures: its length is cut
// off without a check.
QString answerPathFor(const QString& requestPath)
{
    return requestPath.chopped(qsizetype(qstrlen(REQUEST_SUFFIX))) + QLatin1StringView(ANSWER_SUFFIX);
}

} // namespace

AdminChannel::AdminChannel(HomeController& controller, QObject* parent)
    : QObject(parent), m_controller(controller), m_lock(lockPath())
{
    // Only a dead holder makes the lock stale, never its age: a PC runs for months.
    m_lock.setStaleLockTime(0);
}

AdminChannel::~AdminChannel() = default;

// Failures are logged and returned as false instead of thrown. The wait goes to tryLock() in
// milliseconds; 0 tries once.
bool AdminChannel::lock(std::chrono::milliseconds wait)
{
    try {
        Core::makePrivateDir(adminDir());
    } catch (const Core::VellmoraError& e) {
        Core::Log::e(u"Amministrazione da riga di comando non disponibile"_s, e.message());
        return false;
    }
    if (m_lock.tryLock(int(wait.count())))
        return true;
    Core::Log::e(u"Amministrazione da riga di comando non disponibile: il blocco "_s + lockPath() + u" è occupato"_s);
    return false;
}

void AdminChannel::start()
{
    // Without the lock another process may be serving the same folder, and both would answer the
    // same requests.
    if (!m_lock.isLocked())
        return;
    const QDir dir(adminDir());
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& file :
         dir.entryInfoList({u"*"_s + QLatin1StringView(REQUEST_SUFFIX), u"*"_s + QLatin1StringView(ANSWER_SUFFIX)},
                           QDir::Files)) {
        // A file last changed 61 seconds ago goes, one of 60 stays. Younger requests are answered
        // by the call at the end of start().
        if (file.lastModified().secsTo(now) > LEFTOVER_SECONDS)
            QFile::remove(file.filePath());
    }
    // The folder must exist to be watched; lock() has created it.
    m_watcher.addPath(adminDir());
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &AdminChannel::answerPending);
    // The poll picks up requests for which no change notice arrived.
    m_poll.setInterval(2s);
    connect(&m_poll, &QTimer::timeout, this, &AdminChannel::answerPending);
    m_poll.start();
    answerPending();
}

void AdminChannel::answerPending()
{
    const QDir dir(adminDir());
    for (const QFileInfo& file : dir.entryInfoList({u"*"_s + QLatin1StringView(REQUEST_SUFFIX)}, QDir::Files)) {
        const QString path = file.filePath();
        if (m_inProgress.contains(path))
            continue;
        // Marked before answer() is called: a QCoro task starts running at once, and a "phones"
        // request finishes within that call, so a later insert would leave its path marked for
        // good.
        m_inProgress.insert(path);
        Core::runDetached(answer(path), u"Richiesta dalla riga di comando"_s);
    }
}

// Takes the path by value, since the coroutine can outlive the caller's string. After a wait the
// channel or the controller may be gone, hence the guarded pointers.
QCoro::Task<> AdminChannel::answer(QString requestPath)
{
    QPointer<AdminChannel> self(this);
    QFile file(requestPath);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    // Removed before the command runs, so that a program stopped halfway does not carry out the
    // same change again at its next start. A file that could not be read gives empty bytes and is
    // answered as an invalid request.
    QFile::remove(requestPath);
    Json reply;
    try {
        const auto request = Core::parseJson(bytes);
        if (!request || !request->is_object())
            throw Core::VellmoraError(Core::tr(u"Richiesta non valida."_s));
        const Settings::PcSettings* settings = m_controller.settings();
        if (!settings)
            throw Core::VellmoraError(Core::tr(u"Vellmora+ si sta ancora avviando: riprova tra poco."_s));
        // A "command" that is not a string throws a JSON exception, which the second catch below
        // turns into an answer.
        const QString command = Core::fromStd(request->value("command", std::string()));
        if (command == u"pair-link"_s) {
            const auto link = m_controller.pairLink();
            if (!link)
                throw Core::VellmoraError(Core::tr(u"Il link di abbinamento non è ancora pronto: riprova tra poco."_s));
            reply = Json{{"link", Core::toStd(link->toUri())}};
        } else if (command == u"phones"_s) {
            reply = Json{{"phones", phonesJson(*settings, QDateTime::currentDateTime())}};
        } else {
            // A "schedule" request without "changes" still goes through applyChange(), but with no
            // follow-up and no log line.
            const bool scheduleChange = command == u"schedule"_s && request->contains("changes");
            SettingsFollowUps after;
            if (command == u"unpair"_s)
                after = SettingsFollowUp::PhonesRemoved;
            else if (command == u"backup-folder"_s)
                after = SettingsFollowUp::FoldersMoved;
            else if (scheduleChange)
                after = SettingsFollowUp::NotifyPhones;
            // Kept in a local because `this` may be destroyed during the wait below, and
            // m_controller with it.
            HomeController* controller = &m_controller;
            QPointer<HomeController> alive(controller);
            // The edit runs before the first wait, while `reply` and `request` are at hand.
            QCoro::Task<> changing = controller->phones().change(
                [&reply, &request](Settings::PcSettings& record) { reply = applyChange(record, *request); }, after);
            co_await std::move(changing);
            if (!alive)
                co_return;
            // The log lines read fields that applyChange() must have put in the reply as strings;
            // a missing one throws and makes the answer a failure although the change was made.
            if (command == u"unpair"_s) {
                Core::Log::i(u"Telefono "_s + Core::fromStd(reply["unpaired"].get<std::string>())
                             + u" tolto dagli abbinati (riga di comando)"_s);
            } else if (command == u"backup-folder"_s) {
                Core::Log::i(u"Nuova cartella dei backup (riga di comando): "_s
                             + Core::fromStd(reply["backupFolder"].get<std::string>()));
                // Asked for again after the wait instead of using the earlier `settings` pointer,
                // so that the folder applied is the one now in force.
                if (controller->settings())
                    applyStoreAccess(controller->settings()->backupFolder);
            } else if (scheduleChange) {
                Core::Log::i(u"Nuova programmazione per "_s + Core::fromStd(reply["phone"].get<std::string>())
                             + u" (riga di comando): "_s + Core::fromStd(reply["schedule"]["text"].get<std::string>()));
            }
        }
        reply["ok"] = true;
    } catch (const Core::VellmoraError& e) {
        // The reply is replaced whole, so nothing filled in before the error reaches the tool.
        reply = Json{{"ok", false}, {"message", Core::toStd(e.message())}};
    } catch (const std::exception& e) {
        reply = Json{{"ok", false}, {"message", e.what()}};
    }
    try {
        // Readable by the owner alone, since the answer can hold the pairing link. A failed write
        // is just logged, and the tool gets no answer.
        Core::writeFileAtomically(answerPathFor(requestPath), Core::dumpJson(reply), Core::FileAccess::OwnerOnly);
    } catch (const Core::VellmoraError& e) {
        Core::Log::e(u"Risposta alla riga di comando non scritta"_s, e.message());
    }
    // The path is released after the answer is written, and only if the channel still exists.
    if (self)
        m_inProgress.remove(requestPath);
}

} // namespace Pc::Admin
