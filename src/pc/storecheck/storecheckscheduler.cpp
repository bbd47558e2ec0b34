/*
 * Decides when the backup store is read again, runs that check on a worker and reports its
 * outcome. evaluate() starts a check the plan makes due, checkNow() a whole one on request; both
 * read the last record first and then hand over to run(). m_running keeps checks from overlapping,
 * and the shared flag behind m_stop is how backupStateChanged() and the destructor end one early.
 * The worker touches only copies and that flag, so the members stay with the interface thread.
 */
#include "pc/storecheck/storecheckscheduler.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/onworker.h"
#include "core/translations.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;
using Core::Transfer::StoreVerifyReport;

namespace Pc::StoreCheck {
namespace {

constexpr int NAMED_FILES = 5;   // files named per phone in a card or a notice
constexpr int LOGGED_FILES = 50; // files named per phone in the log

// Identifies a finding by phone and path but not by kind, so a file that was changed and is now
// missing does not count as new damage.
QString where(const StoreVerifyReport::Finding& f)
{
    return f.phone + u'/' + f.path;
}

// The damaged findings grouped by phone, phones in the order they were checked.
QList<QPair<QString, QList<StoreVerifyReport::Finding>>> byPhone(const StoreVerifyReport& report)
{
    QList<QPair<QString, QList<StoreVerifyReport::Finding>>> phones;
    for (const StoreVerifyReport::Finding& f : report.damage()) {
        // Only the last group is compared, so the findings of one phone must follow one another:
        // A, A, B gives two groups, but A, B, A would give three.
        if (phones.isEmpty() || phones.last().first != f.phone)
            phones.append({f.phone, {}});
        phones.last().second.append(f);
    }
    return phones;
}

void logOutcome(const StoreVerifyReport& report)
{
    Core::Log::i(u"Controllo dei backup: "_s + QString::number(report.checked) + u" file controllati, "_s
                 + QString::number(report.changed) + u" cambiati, "_s + QString::number(report.missing)
                 + u" mancanti"_s);
    for (const auto& [phone, files] : byPhone(report)) {
        QStringList names;
        for (const auto& f : files.mid(0, LOGGED_FILES))
            names << f.path + (f.kind == StoreVerifyReport::Kind::Missing ? u" (mancante)"_s : u" (cambiato)"_s);
        // With 60 damaged files the line names 50 and ends with "e altri 10".
        if (files.size() > LOGGED_FILES)
            names << u"e altri "_s + QString::number(files.size() - LOGGED_FILES);
        Core::Log::e(u"Backup danneggiati di "_s + phone + u": "_s + names.join(u", "_s));
    }
}

} // namespace

StoreCheckScheduler::StoreCheckScheduler(Sources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources))
{
    m_pool.setMaxThreadCount(1);
    // Idle: the check takes only what nothing else wants, of the processor and (Linux
    // gives idle threads the idle class of disk access) of the disk.
    m_pool.setThreadPriority(QThread::IdlePriority);
    m_timer.setInterval(EVALUATE_INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, &StoreCheckScheduler::evaluate);
}

// The flag is set before the wait, so that the worker can stop early instead of reading the rest
// of the store while the destructor blocks.
StoreCheckScheduler::~StoreCheckScheduler()
{
    if (m_stop)
        m_stop->store(true);
    m_pool.waitForDone();
}

QDateTime StoreCheckScheduler::now() const
{
    return m_sources.clock ? m_sources.clock() : QDateTime::currentDateTime();
}

// Root and record are replaced together, so m_last belongs to the folder in m_lastRoot; without a
// root both are none.
void StoreCheckScheduler::readLast()
{
    const auto root = m_sources.backupRoot ? m_sources.backupRoot() : std::nullopt;
    m_lastRoot = root;
    m_last = root ? Core::Transfer::lastStoreCheck(*root) : std::nullopt;
}

void StoreCheckScheduler::folderChanged()
{
    const auto root = m_sources.backupRoot ? m_sources.backupRoot() : std::nullopt;
    if (root == m_lastRoot)
        return;
    readLast();
    emit stateChanged();
}

void StoreCheckScheduler::evaluate()
{
    // The first call starts the hourly timer, and backupStateChanged() takes an active timer as
    // the sign that evaluation has begun.
    if (!m_timer.isActive())
        m_timer.start();
    if (m_running)
        return;
    readLast();
    // A folder that is not there at the moment, as on a detached disk, is left for a later
    // evaluation.
    if (!m_lastRoot || !QFileInfo(*m_lastRoot).isDir() || (m_sources.backupRunning && m_sources.backupRunning()))
        return;
    // With the default plan and both the last check and the last whole one 8 days old, this gives
    // 10, or 100 if that record lists damage; with no record it gives 100.
    if (const auto percent = dueCheck(m_sources.plan ? m_sources.plan() : StoreCheckPlan{}, m_last, now()))
        Core::runDetached(run(*m_lastRoot, *percent, true), u"Controllo automatico dei backup"_s);
}

bool StoreCheckScheduler::checkNow()
{
    if (m_running)
        return false;
    readLast();
    if (!m_lastRoot)
        return false;
    Core::runDetached(run(*m_lastRoot, 100, false), u"Controllo dei backup"_s);
    return true;
}

void StoreCheckScheduler::backupStateChanged()
{
    const bool backup = m_sources.backupRunning && m_sources.backupRunning();
    // Only the flag is set here; run() tidies up when the worker returns. A check started by
    // checkNow() has m_yields false and goes on beside the backup.
    if (m_running && m_yields && backup && m_stop)
        m_stop->store(true);
    else if (!m_running && !backup && m_timer.isActive())
        evaluate();
}

QCoro::Task<> StoreCheckScheduler::run(QString root, int percent, bool yieldToBackups)
{
    // The scheduler may be destroyed while the coroutine waits for the worker, so this pointer is
    // tested before any member is used again.
    QPointer<StoreCheckScheduler> self(this);
    m_running = true;
    m_yields = yieldToBackups;
    // Shared ownership keeps the flag alive for the worker after m_stop has been reset or the
    // scheduler is gone.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    const QDateTime when = now();
    // Copied now because folderChanged() can replace m_last during the wait, and the new damage is
    // compared with what was known at the start.
    const std::optional<StoreVerifyReport> previous = m_last;
    Core::Log::i(percent >= 100 ? u"Controllo dei backup: rileggo tutti i file"_s
                                : u"Controllo dei backup: rileggo il %1% dei file, scelti a caso"_s.arg(percent));
    emit stateChanged();
    std::optional<StoreVerifyReport> report;
    std::optional<QString> failure;
    try {
        // A named task: GCC 12 destroys a lambda temporary inside a co_await expression twice.
        auto checking = Core::onWorkerIn(&m_pool, [root, percent, stop, when] {
            Core::Transfer::StoreVerifyOptions options;
            options.samplePercent = percent;
            options.stop = [stop] { return stop->load(); };
            StoreVerifyReport r = Core::Transfer::verifyStore(root, options);
            // The record carries the time the check began, so the days to the next one count from
            // there, however long the reading took.
            r.when = when;
            // A stopped check saves nothing: the earlier record stays in place, and the check is
            // still due at the next evaluation.
            if (!r.stopped)
                Core::Transfer::saveLastStoreCheck(root, r);
            return r;
        });
        report = co_await checking;
    } catch (const Core::VellmoraError& e) {
        // The error is kept rather than passed on, so that the running state below is cleared
        // after a failure too.
        failure = e.message();
    }
    if (!self)
        co_return;
    m_running = false;
    m_stop.reset();
    if (failure) {
        Core::Log::e(u"Controllo dei backup non riuscito"_s, *failure);
    } else if (report->stopped) {
        Core::Log::i(u"Controllo dei backup rimandato: è in corso un backup"_s);
    } else {
        logOutcome(*report);
        QSet<QString> known;
        if (previous) {
            for (const auto& f : previous->damage())
                known.insert(where(f));
        }
        const QList<StoreVerifyReport::Finding> damage = report->damage();
        // If the earlier record lists A/x, finding A/x again is silent, while A/x and A/y raise
        // the signal once with the full report.
        if (std::any_of(damage.begin(), damage.end(), [&known](const auto& f) { return !known.contains(where(f)); }))
            emit damageFound(*report);
    }
    // Read before the signal, so that its receivers see the new record through last().
    readLast();
    emit stateChanged();
}

QStringList damageTexts(const StoreVerifyReport& report)
{
    QStringList texts;
    for (const auto& [phone, files] : byPhone(report)) {
        QStringList names;
        for (const auto& f : files.mid(0, NAMED_FILES))
            names << f.path;
        QString list = names.join(u", "_s);
        // For 7 files the text gives the total 7, names five and adds that there are 2 more.
        if (files.size() > NAMED_FILES)
            list += Core::tr(u" e altri {a}"_s, files.size() - NAMED_FILES);
        texts << Core::tr(u"{a} file di {b} sono cambiati o mancano nel backup: {c}"_s, files.size(), phone, list);
    }
    return texts;
}

} // namespace Pc::StoreCheck
