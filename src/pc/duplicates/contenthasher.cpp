#include "pc/duplicates/contenthasher.h"

#include "pc/duplicates/lockstepgrouper.h"
#include "pc/duplicates/sha256stream.h"

#include <QFile>
#include <QHash>

#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace Pc::Duplicates {

namespace {

// Prefix lengths after which files that match no other are dropped; the last stage
// reads to the end. Photos and videos of one size nearly always differ in their first
// blocks, so most same-size strangers cost one small read.
constexpr qint64 STAGE_LIMITS[] = {4 * 1024, 64 * 1024, std::numeric_limits<qint64>::max()};
constexpr qint64 READ_CHUNK = 1024 * 1024;
// A stage with at least this much to read is spread over the idle threads.
constexpr qint64 SHARE_FROM_BYTES = 4 * 1024 * 1024;

struct FileState {
    OpenFileBudget* budget = nullptr;
    QString absolutePath;
    qint64 expectedSize = 0;
    Sha256Stream sha;
    qint64 offset = 0;
    bool atEnd = false;
    bool failed = false;

    // Feeds the content up to `limit` bytes (or the end) into the digest. The handle is
    // not kept between stages: these sets can hold thousands of files. It is closed
    // before its lease of the budget ends, whatever happens.
    void advance(qint64 limit)
    {
        if (atEnd || failed || offset >= limit)
            return;
        const OpenFileLease lease(*budget);
        QFile file(absolutePath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || (offset > 0 && !file.seek(offset))) {
            failed = true;
            return;
        }
        thread_local std::vector<char> buffer(READ_CHUNK);
        while (offset < limit) {
            const qint64 n = file.read(buffer.data(), std::min<qint64>(READ_CHUNK, limit - offset));
            if (n < 0) {
                failed = true;
                return;
            }
            if (n == 0) {
                atEnd = true;
                break;
            }
            sha.update(buffer.data(), static_cast<std::size_t>(n));
            offset += n;
        }
    }

    void fail() { failed = true; }

    qint64 bytesBefore(qint64 limit) const
    {
        return atEnd ? 0 : std::max<qint64>(0, std::min(limit, expectedSize) - offset);
    }
};

class HashPool {
public:
    HashPool(const QString& root, const QList<SizeGroup>& groups, const GroupDone& done, OpenFileBudget& budget)
        : m_root(root), m_groups(groups), m_done(done), m_budget(budget), m_results(groups.size()),
          m_finished(groups.size(), false)
    {}

    QList<DupGroup> run(int threads)
    {
        std::vector<std::jthread> helpers;
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back([this] { work(); });
        work();
        helpers.clear(); // joins
        if (m_error)
            std::rethrow_exception(m_error);
        QList<DupGroup> all;
        for (QList<DupGroup>& r : m_results)
            all.append(std::move(r));
        return all;
    }

private:
    struct Batch {
        qsizetype pending = 0;
    };
    struct Subtask {
        FileState* file;
        qint64 limit;
        Batch* batch;
    };

    void work()
    {
        // This thread's chunk buffers, kept from one size group to the next.
        std::vector<char> scratch;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_subtasks.empty()) {
                runOneSubtask(lock);
            } else if (m_nextGroup < m_groups.size()) {
                const qsizetype g = m_nextGroup++;
                ++m_running;
                lock.unlock();
                QList<DupGroup> found;
                try {
                    found = hashGroup(m_groups[g], scratch);
                } catch (...) {
                    const std::lock_guard errorLock(m_errorMutex);
                    if (!m_error)
                        m_error = std::current_exception();
                }
                lock.lock();
                --m_running;
                finish(g, std::move(found));
                m_wake.notify_all();
            } else if (m_running == 0) {
                return;
            } else {
                m_wake.wait(lock);
            }
        }
    }

    // Called with the lock held; releases it while the file is read.
    void runOneSubtask(std::unique_lock<std::mutex>& lock)
    {
        const Subtask t = m_subtasks.front();
        m_subtasks.pop_front();
        lock.unlock();
        try {
            t.file->advance(t.limit);
        } catch (...) {
            t.file->fail();
        }
        lock.lock();
        if (--t.batch->pending == 0)
            m_wake.notify_all();
    }

    // Reports finished groups strictly in order, whatever order they finish in.
    void finish(qsizetype g, QList<DupGroup> found)
    {
        m_results[static_cast<size_t>(g)] = std::move(found);
        m_finished[static_cast<size_t>(g)] = true;
        while (m_nextReport < m_groups.size() && m_finished[static_cast<size_t>(m_nextReport)])
            m_done(m_nextReport++);
    }

    void advanceAll(const std::vector<FileState*>& live, qint64 limit)
    {
        qint64 bytes = 0;
        for (const FileState* f : live)
            bytes += f->bytesBefore(limit);
        if (bytes < SHARE_FROM_BYTES || live.size() < 2) {
            for (FileState* f : live)
                f->advance(limit);
            return;
        }
        Batch batch{static_cast<qsizetype>(live.size())};
        std::unique_lock lock(m_mutex);
        for (FileState* f : live)
            m_subtasks.push_back(Subtask{f, limit, &batch});
        m_wake.notify_all();
        // Help with whatever is queued (ours or another group's) until our batch is done.
        while (batch.pending > 0) {
            if (!m_subtasks.empty())
                runOneSubtask(lock);
            else
                m_wake.wait(lock);
        }
    }

    QList<DupGroup> hashGroup(const SizeGroup& group, std::vector<char>& scratch)
    {
        if (group.files.size() <= lockstepLimit(m_budget))
            return groupSideBySide(group, scratch);
        return hashEachFile(group);
    }

    QList<DupGroup> groupSideBySide(const SizeGroup& group, std::vector<char>& scratch)
    {
        QStringList paths;
        for (const DupFile& f : group.files)
            paths.append(m_root + u'/' + f.path);
        QList<DupGroup> found;
        for (const QList<qsizetype>& indexes : groupByContent(paths, m_budget, scratch)) {
            DupGroup g;
            for (qsizetype i : indexes)
                g.files.append(group.files[i]);
            found.append(std::move(g));
        }
        return found;
    }

    // For sets too large to read side by side: each file hashed on its own, in stages, its
    // digest state kept between them.
    QList<DupGroup> hashEachFile(const SizeGroup& group)
    {
        std::vector<FileState> files(static_cast<size_t>(group.files.size()));
        std::vector<FileState*> live;
        for (qsizetype i = 0; i < group.files.size(); ++i) {
            FileState& f = files[static_cast<size_t>(i)];
            f.budget = &m_budget;
            f.absolutePath = m_root + u'/' + group.files[i].path;
            f.expectedSize = group.files[i].size;
            live.push_back(&f);
        }
        for (qint64 limit : STAGE_LIMITS) {
            advanceAll(live, limit);
            QHash<QByteArray, int> counts;
            std::vector<std::pair<FileState*, QByteArray>> digests;
            for (FileState* f : live) {
                if (f->failed)
                    continue;
                digests.emplace_back(f, f->sha.digest());
                ++counts[digests.back().second];
            }
            live.clear();
            for (auto& [f, d] : digests)
                if (counts.value(d) >= 2)
                    live.push_back(f);
            if (live.size() < 2)
                return {};
        }
        // `live` is in walk order; a group per digest, ordered by its first file.
        QList<DupGroup> found;
        QHash<QByteArray, qsizetype> groupOfDigest;
        for (FileState* f : live) {
            const QByteArray d = f->sha.digest();
            const DupFile& file = group.files[f - files.data()];
            auto it = groupOfDigest.constFind(d);
            if (it == groupOfDigest.constEnd()) {
                groupOfDigest.insert(d, found.size());
                found.append(DupGroup{{file}});
            } else {
                found[*it].files.append(file);
            }
        }
        return found;
    }

    const QString m_root;
    const QList<SizeGroup>& m_groups;
    const GroupDone& m_done;
    OpenFileBudget& m_budget;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Subtask> m_subtasks;
    qsizetype m_nextGroup = 0;
    int m_running = 0;
    std::vector<QList<DupGroup>> m_results;
    std::vector<bool> m_finished;
    qsizetype m_nextReport = 0;

    std::mutex m_errorMutex;
    std::exception_ptr m_error;
};

} // namespace

QList<DupGroup> hashSizeGroups(const QString& phoneFolder, const QList<SizeGroup>& groups, const GroupDone& groupDone,
                               int threads, OpenFileBudget& budget)
{
    HashPool pool(phoneFolder, groups, groupDone, budget);
    return pool.run(std::max(1, threads));
}

QList<DupGroup> hashSizeGroups(const QString& phoneFolder, const QList<SizeGroup>& groups, const GroupDone& groupDone,
                               int threads)
{
    OpenFileBudget budget;
    return hashSizeGroups(phoneFolder, groups, groupDone, threads, budget);
}

} // namespace Pc::Duplicates
