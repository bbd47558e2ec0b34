/*
 * Writes the chats one at a time: startChat() hands a self-contained ChatWork to a pool thread,
 * exportChat() writes the chat file and its report there, and chatDone() starts the next chat or
 * ends the job. The future held by m_watcher links the two threads, carrying progress and the
 * outcome one way and the cancel request the other. The first cancel or error ends the whole job,
 * so later chats are not tried.
 */
#include "pc/qvchat/chatexportjob.h"

#include "core/log.h"
#include "core/onworker.h"
#include "pc/qvchat/exportnaming.h"
#include "pc/qvchat/qvchatreport.h"

#include <QFile>
#include <QPromise>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

constexpr int PROGRESS_STEPS = 1000;

// Thrown from the writer's progress callback to stop it; the writer then removes its ".part".
struct StopExport {};

// Everything the worker needs, by value: it may outlive the job object, so it must not reach into
// the job's members.
struct ChatWork {
    QvchatChat chat;
    std::function<MessageSource(qint64 chatId)> messagesOf;
    MediaFor mediaFor;
    QString password;
    std::optional<QString> phone;
    QString outFile;
};

void exportChat(QPromise<ChatExportOutcome>& promise, const ChatWork& w)
{
    ChatExportOutcome outcome;
    try {
        if (promise.isCanceled())
            throw StopExport{};
        // Read here, on the worker: a long chat's messages take seconds to read.
        const MessageSource messages = w.messagesOf ? w.messagesOf(w.chat.id)
                                                    : MessageSource([](const MessageVisitor&) {});
        qint64 count = 0;
        // The messages are counted during takeMedia's walk, which spares another pass; the total
        // in the report relies on that being a single walk.
        const QList<QvchatMedia> media = takeMedia(
            [&](const MessageVisitor& visit) {
                messages([&](const QvchatMessage& m) {
                    ++count;
                    visit(m);
                });
            },
            w.mediaFor);
        if (promise.isCanceled())
            throw StopExport{};
        writeQvchat(
            w.chat, messages, media,
            [&promise](double fraction) {
                if (promise.isCanceled())
                    throw StopExport{};
                promise.setProgressValue(qRound(fraction * PROGRESS_STEPS));
            },
            w.password, w.phone, w.outFile);
        // A cancel may come after the writer's last progress call. The chat file is then complete,
        // so it has to be removed here.
        if (promise.isCanceled()) {
            QFile::remove(w.outFile);
            throw StopExport{};
        }
        try {
            writeQvchatReportNow(w.outFile, w.chat.name, int(media.size()), int(count), w.phone);
        } catch (...) {
            QFile::remove(w.outFile); // a chat file without its report cannot be checked
            throw;
        }
    } catch (const StopExport&) {
        outcome.cancelled = true;
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
        // chatDone() reads an empty error as success, so a failure without text needs a
        // placeholder.
        if (outcome.error.isEmpty())
            outcome.error = u"?"_s;
    } catch (...) {
        // Nothing may escape: an exception stored in the future would be thrown again by result()
        // on the interface thread.
        outcome.error = u"?"_s;
    }
    promise.addResult(outcome);
}

} // namespace

ChatExportJob::ChatExportJob(ChatExportInputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs))
{
    connect(&m_watcher, &QFutureWatcher<ChatExportOutcome>::progressValueChanged, this,
            [this](int value) { emit progress(double(value) / PROGRESS_STEPS); });
    connect(&m_watcher, &QFutureWatcher<ChatExportOutcome>::finished, this, &ChatExportJob::chatDone);
}

ChatExportJob::~ChatExportJob()
{
    // Disconnected first, so that no signal of the watcher reaches a half-destroyed job. The
    // cancel does not wait for the worker.
    m_watcher.disconnect(this);
    m_watcher.cancel();
}

void ChatExportJob::start()
{
    if (m_running)
        return;
    m_running = true;
    m_next = 0;
    // With no chats, startChat() would read past the end of the list; the job finishes at once
    // instead.
    if (m_inputs.chats.isEmpty()) {
        m_running = false;
        emit finished();
        return;
    }
    startChat();
}

void ChatExportJob::cancel()
{
    if (m_running)
        m_watcher.cancel();
}

void ChatExportJob::startChat()
{
    const QvchatChat& chat = m_inputs.chats.at(m_next);
    ChatWork work;
    work.chat = chat;
    work.messagesOf = m_inputs.messagesOf;
    work.mediaFor = m_inputs.mediaFor;
    work.password = m_inputs.password;
    work.phone = m_inputs.phone;
    // The stamp is the job's start time, so the files of one run share it however long the run
    // takes.
    const QString base = safeChatFileName(chat.name) + u' ' + exportStamp(m_inputs.startedAt);
    work.outFile = freeExportFile(m_inputs.folder, base);
    m_currentFile = work.outFile;
    // Moved on before the announcement, so m_next is both the next index and the current chat's
    // number from 1: the first chat, index 0, is announced as 1.
    ++m_next;
    // Started before it is announced, so that a cancel in answer to the announcement stops it.
    m_watcher.setFuture(QtConcurrent::run(Core::longJobPool(), exportChat, work));
    emit chatStarted(m_next, int(m_inputs.chats.size()), chat.name);
}

void ChatExportJob::chatDone()
{
    const QFuture<ChatExportOutcome> future = m_watcher.future();
    // A cancelled future accepts no result, so result() must not be called without checking the
    // count.
    const ChatExportOutcome outcome = future.resultCount() > 0 ? future.result()
                                                               : ChatExportOutcome{true, {}}; // cancelled before it ran
    if (outcome.cancelled || m_watcher.isCanceled()) {
        // Cleared before the signal, here and in the other endings, so that a listener may call
        // start() again at once.
        m_running = false;
        Core::Log::i(u"Esportazione delle chat annullata"_s);
        emit cancelled();
        return;
    }
    if (!outcome.error.isEmpty()) {
        m_running = false;
        Core::Log::e(u"Esportazione delle chat non riuscita"_s, outcome.error);
        emit failed();
        return;
    }
    if (m_next < m_inputs.chats.size()) {
        startChat();
        return;
    }
    m_running = false;
    Core::Log::i(u"Esportate "_s + QString::number(m_inputs.chats.size()) + u" chat in "_s + m_inputs.folder);
    emit finished();
}

} // namespace Pc::Qvchat
