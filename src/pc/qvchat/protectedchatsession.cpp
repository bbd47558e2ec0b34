/*
 * Drives the check and the opening of a protected chat as two background jobs, whose results come
 * back through future watchers. Both files are chosen first, then verify() compares the hash of
 * the chat file with the report's, and open() does nothing until they have matched. m_busy is set
 * before a job starts and cleared when it ends; meanwhile the setters, verify() and open() return
 * at once. The workers get copies of what they need and report through their promise, so they
 * never touch the session's members.
 */
#include "pc/qvchat/protectedchatsession.h"

#include "core/log.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatreader.h"
#include "pc/qvchat/qvchatreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

constexpr int PROGRESS_STEPS = 1000;
// A report is a couple of kilobytes; a large file chosen by mistake is not read whole.
constexpr qint64 REPORT_READ_LIMIT = 1 << 20;

// Thrown by the progress callback to leave the hashing early. It does not derive from
// std::exception, so the handler for real errors cannot take it.
struct StopHashing {};

void hashChat(QPromise<HashOutcome>& promise, const QString& file)
{
    HashOutcome out;
    try {
        out.fingerprint = sha256HexOfFile(file, [&promise](qint64 done, qint64 total) {
            if (promise.isCanceled())
                throw StopHashing{};
            // Scaled to 0..1000 because the promise takes an int, which byte counts could
            // overflow: 300 of 1,200 bytes gives 250. A total of zero counts as complete.
            promise.setProgressValue(total > 0 ? int(done * PROGRESS_STEPS / total) : PROGRESS_STEPS);
        });
    } catch (const StopHashing&) {
        // No result is added: hashDone() reads an empty future as a stop, and a result with an
        // empty fingerprint as a failure.
        return;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    promise.addResult(out);
}

void openChat(QPromise<OpenOutcome>& promise, const QString& file, const QString& password, const QString& folder)
{
    OpenOutcome out;
    try {
        out.content = readQvchat(file, password, folder);
        Core::Log::i(u"Aperta la chat protetta "_s + file);
    } catch (const QvchatException& e) {
        out.error = e.message();
    } catch (const std::exception& e) {
        // A QvchatException brings its own text for the user; other exceptions go to the log and
        // the user sees a general message.
        Core::Log::e(u"Apertura chat protetta non riuscita"_s, e);
        out.error = Core::tr(u"Il file è incompleto o danneggiato."_s);
    }
    // Nothing extracted outlives a failure, nor a screen that closed meanwhile.
    if (!out.content || promise.isCanceled()) {
        QDir(folder).removeRecursively();
        out.content.reset();
    }
    promise.addResult(out);
}

} // namespace

ProtectedChatSession::ProtectedChatSession(QObject* parent) : QObject(parent)
{
    connect(&m_hashing, &QFutureWatcher<HashOutcome>::progressValueChanged, this, [this](int value) {
        // Back to a share between 0 and 1: 250 becomes 0.25.
        m_hashProgress = double(value) / PROGRESS_STEPS;
        emit changed();
    });
    connect(&m_hashing, &QFutureWatcher<HashOutcome>::finished, this, &ProtectedChatSession::hashDone);
    connect(&m_opening, &QFutureWatcher<OpenOutcome>::finished, this, &ProtectedChatSession::openDone);
    // The screen may still be up when the program ends.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ProtectedChatSession::cleanup);
}

ProtectedChatSession::~ProtectedChatSession()
{
    // The watchers are cut off before cleanup() cancels their jobs, so that hashDone() and
    // openDone() cannot run on a session being destroyed.
    m_hashing.disconnect(this);
    m_opening.disconnect(this);
    cleanup();
}

void ProtectedChatSession::clearCheck()
{
    // Dropping the verified fingerprint also locks open() until the next check succeeds.
    m_verified.reset();
    m_mismatch.reset();
    m_error.clear();
}

void ProtectedChatSession::setChatFile(const QString& path)
{
    if (m_busy)
        return;
    m_chatFile = path;
    clearCheck();
    emit changed();
}

void ProtectedChatSession::setReportFile(const QString& path)
{
    if (m_busy)
        return;
    m_reportFile = path;
    clearCheck();
    emit changed();
}

void ProtectedChatSession::verify()
{
    // While a chat is open no new check starts; m_content stays set until cleanup().
    if (!canVerify() || m_content)
        return;
    clearCheck();
    QFile report(*m_reportFile);
    const bool reportOpen = report.open(QIODevice::ReadOnly);
    if (!reportOpen || !QFile::exists(*m_chatFile)) {
        Core::Log::e(u"Verifica non riuscita"_s,
                     reportOpen ? u"file non trovato: "_s + *m_chatFile : report.errorString());
        m_error = Core::tr(u"Non riesco a leggere i file scelti."_s);
        emit changed();
        return;
    }
    // Kept in a member because hashDone() needs it once the worker is through. A text without a
    // fingerprint is turned down here, before the long hashing begins.
    m_expected = hashInReport(QString::fromUtf8(report.read(REPORT_READ_LIMIT)));
    if (!m_expected) {
        m_error = Core::tr(
            u"Questo file non è un report di Vellmora+. Scegli il file \" - report.txt\" che ti ha mandato il cliente."_s);
        emit changed();
        return;
    }
    m_busy = true;
    m_hashProgress = 0.0;
    emit changed();
    m_hashing.setFuture(QtConcurrent::run(Core::longJobPool(), hashChat, *m_chatFile));
}

void ProtectedChatSession::hashDone()
{
    const QFuture<HashOutcome> future = m_hashing.future();
    m_busy = false;
    m_hashProgress.reset();
    // This test has to come before result(), which needs a result to be there.
    if (future.resultCount() == 0) { // stopped
        emit changed();
        return;
    }
    const HashOutcome out = future.result();
    if (out.fingerprint.isEmpty()) {
        Core::Log::e(u"Verifica non riuscita"_s, out.error);
        m_error = Core::tr(u"Non riesco a leggere i file scelti."_s);
    } else if (out.fingerprint == *m_expected) {
        m_verified = out.fingerprint;
        Core::Log::i(u"Impronta verificata: "_s + *m_chatFile);
    } else {
        m_mismatch = std::pair(*m_expected, out.fingerprint);
        Core::Log::i(u"Impronta diversa dal report: "_s + *m_chatFile);
    }
    emit changed();
}

void ProtectedChatSession::open(const QString& password)
{
    // Choosing another file clears m_verified, so the path opened below is the one that was
    // checked.
    if (!m_verified || m_busy || m_content)
        return;
    m_error.clear();
    try {
        // Set before the worker starts, so that cleanup() knows the folder as soon as there is
        // something to remove.
        m_folder = newExtractFolder();
    } catch (const std::exception& e) {
        Core::Log::e(u"Apertura chat protetta non riuscita"_s, e);
        m_error = Core::tr(u"Il file è incompleto o danneggiato."_s);
        emit changed();
        return;
    }
    m_busy = true;
    emit changed();
    m_opening.setFuture(QtConcurrent::run(Core::longJobPool(), openChat, *m_chatFile, password, m_folder));
}

void ProtectedChatSession::openDone()
{
    const QFuture<OpenOutcome> future = m_opening.future();
    m_busy = false;
    // A cancelled open may leave no result; it then counts as an outcome without content and
    // without error text.
    OpenOutcome out = future.resultCount() > 0 ? future.result() : OpenOutcome{};
    if (out.content) {
        m_content = std::move(out.content);
    } else {
        m_folder.clear(); // the worker removed it
        m_error = out.error;
    }
    emit changed();
}

void ProtectedChatSession::cleanup()
{
    // Only a request: the worker notices it at its next progress call.
    m_hashing.cancel();
    if (m_opening.isRunning()) {
        m_opening.cancel(); // the worker removes the folder it was filling
    } else if (!m_folder.isEmpty()) {
        // QDir takes an empty path as the current directory, so the test above keeps that from
        // being deleted. It also makes a second call harmless, as when the program's end and the
        // destructor both come here.
        QDir(m_folder).removeRecursively();
    }
    m_folder.clear();
    m_content.reset();
}

} // namespace Pc::Qvchat
