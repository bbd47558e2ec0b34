#include "pc/duplicates/findduplicates.h"

#include "pc/duplicates/candidatewalk.h"
#include "pc/duplicates/contenthasher.h"

#include "core/log.h"
#include "core/onworker.h"
#include "platform/os/diskkind.h"

#include <QCoro/QCoroFuture>
#include <QObject>
#include <QThread>
#include <QtConcurrent>

#include <atomic>

using namespace Qt::StringLiterals;

namespace Pc::Duplicates {

namespace {

// Turns "size group i is done" (from any hashing thread) into progress on the caller's
// thread, in order and once per group.
class ProgressRelay : public QObject {
public:
    ProgressRelay(const QList<SizeGroup>& groups, std::function<void(double)> onProgress)
        : m_onProgress(std::move(onProgress))
    {
        qsizetype done = 0;
        for (const SizeGroup& g : groups)
            m_doneAfter.push_back(done += g.files.size());
        m_total = done;
    }

    void report(double fraction) const
    {
        if (m_onProgress)
            m_onProgress(fraction);
    }

    // Any thread, groups in order. One wake-up of the caller's loop at a time carries every
    // group done by then: thousands of small groups must not mean thousands of wake-ups.
    void post(qsizetype group)
    {
        m_latest.store(group);
        if (m_posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_posted.store(false);
                deliverUpTo(m_latest.load());
            },
            Qt::QueuedConnection);
    }

    // Caller's thread; reports that arrive late find nothing left to do.
    void deliverUpTo(qsizetype group)
    {
        for (; m_delivered <= group && m_delivered < qsizetype(m_doneAfter.size()); ++m_delivered)
            report(double(m_doneAfter[size_t(m_delivered)]) / double(m_total));
    }

    qsizetype groupCount() const { return qsizetype(m_doneAfter.size()); }

private:
    std::function<void(double)> m_onProgress;
    std::vector<qsizetype> m_doneAfter;
    qsizetype m_total = 0;
    qsizetype m_delivered = 0;
    std::atomic<qsizetype> m_latest{-1};
    std::atomic<bool> m_posted{false};
};

} // namespace

int hashingThreadsFor(bool rotatingDisk)
{
    return rotatingDisk ? 1 : std::max(1, QThread::idealThreadCount());
}

QCoro::Task<QList<DupGroup>> findDuplicates(QString phoneFolder, std::function<void(double)> onProgress,
                                            std::shared_ptr<OpenFileBudget> budget)
{
    if (!budget)
        budget = std::make_shared<OpenFileBudget>();
    // Futures are kept in locals: temporaries inside a co_await expression are fragile
    // under GCC 12.
    QFuture<QList<SizeGroup>> walking = QtConcurrent::run(Core::longJobPool(),
                                                          [phoneFolder] { return sizeGroupsOf(phoneFolder); });
    const QList<SizeGroup> sizeGroups = co_await walking;

    ProgressRelay relay(sizeGroups, std::move(onProgress));
    relay.report(0.0);
    // The relay outlives the job: this frame waits for it.
    ProgressRelay* relayOnStack = &relay;
    const int threads = hashingThreadsFor(Platform::isOnRotatingDisk(phoneFolder));
    QFuture<QList<DupGroup>> hashing = QtConcurrent::run(Core::longJobPool(), [phoneFolder, sizeGroups, threads, budget,
                                                                               relay = relayOnStack]() {
        return hashSizeGroups(
            phoneFolder, sizeGroups, [relay](qsizetype g) { relay->post(g); }, threads, *budget);
    });
    const QList<DupGroup> groups = co_await hashing;
    relay.deliverUpTo(relay.groupCount() - 1);
    relay.report(1.0);

    Core::Log::i(u"Duplicati: "_s + QString::number(groups.size()) + u" gruppi di file identici"_s);
    co_return groups;
}

} // namespace Pc::Duplicates
