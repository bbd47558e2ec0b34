#include "pc/duplicates/lockstepgrouper.h"

#include "pc/duplicates/sha256stream.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace Pc::Duplicates {

namespace {

// A short first chunk drops most same-size strangers after one small read; later
// chunks are larger to keep the number of reads low, within a bound on the buffers.
constexpr qint64 FIRST_CHUNK = 4 * 1024;
constexpr qint64 SECOND_CHUNK = 60 * 1024;
constexpr qint64 MIN_LATER_CHUNK = 256 * 1024;
constexpr qint64 MAX_LATER_CHUNK = 1024 * 1024;
constexpr qint64 BUFFER_BUDGET = 16 * 1024 * 1024;

qint64 chunkAt(qint64 offset, size_t members)
{
    if (offset == 0)
        return FIRST_CHUNK;
    if (offset == FIRST_CHUNK)
        return SECOND_CHUNK;
    return std::clamp(BUFFER_BUDGET / qint64(members), MIN_LATER_CHUNK, MAX_LATER_CHUNK);
}

struct Member {
    qsizetype index = 0;
    std::unique_ptr<QFile> file;
    QByteArray chunk;
    OpenFileBudget* budget = nullptr;  // holds one handle of it while `file` is set

    Member() = default;
    Member(Member&&) = default;
    ~Member() { close(); }

    void close()
    {
        if (!file)
            return;
        file.reset();
        budget->release(1);
    }

    // Reads up to `length` bytes (fewer only at the end of the file); false on an error.
    bool read(qint64 length)
    {
        chunk.resize(length);
        qint64 got = 0;
        while (got < length) {
            const qint64 n = file->read(chunk.data() + got, length - got);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            got += n;
        }
        chunk.truncate(got);
        return true;
    }
};

// Files whose content so far is identical, and the digest state of that content.
struct ContentClass {
    std::vector<Member*> members; // in walk order
    Sha256Stream sha;
    qint64 offset = 0;
};

} // namespace

qsizetype lockstepLimit(const OpenFileBudget& budget) { return std::min<qsizetype>(MAX_LOCKSTEP_FILES, budget.limit()); }

QList<QList<qsizetype>> groupByContent(const QStringList& paths, OpenFileBudget& budget)
{
    Q_ASSERT(paths.size() <= lockstepLimit(budget));
    std::vector<Member> members(static_cast<size_t>(paths.size()));
    // All at once: a thread that waited for more while holding some could wait forever.
    budget.acquire(int(paths.size()));
    ContentClass all;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        Member& m = members[static_cast<size_t>(i)];
        m.index = i;
        m.budget = &budget;
        m.file = std::make_unique<QFile>(paths[i]);
        if (m.file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            all.members.push_back(&m);
        else
            m.close();
    }

    std::vector<ContentClass> pending;
    if (all.members.size() >= 2)
        pending.push_back(std::move(all));
    std::vector<std::pair<QByteArray, std::vector<Member*>>> finished;
    while (!pending.empty()) {
        ContentClass c = std::move(pending.back());
        pending.pop_back();
        const qint64 length = chunkAt(c.offset, c.members.size());
        std::erase_if(c.members, [length](Member* m) {
            if (m->read(length))
                return false;
            m->close();
            return true;
        });

        // Split by chunk content; a differing length (a file changed since the walk) is
        // a difference too.
        std::vector<std::vector<Member*>> parts;
        for (Member* m : c.members) {
            auto same = std::find_if(parts.begin(), parts.end(),
                                     [m](const std::vector<Member*>& p) { return p.front()->chunk == m->chunk; });
            if (same == parts.end())
                parts.push_back({m});
            else
                same->push_back(m);
        }
        const auto survivors = std::count_if(parts.begin(), parts.end(), [](const auto& p) { return p.size() >= 2; });
        for (auto& part : parts) {
            if (part.size() < 2) {
                part.front()->close();
                continue;
            }
            ContentClass next{std::move(part), survivors == 1 ? std::move(c.sha) : Sha256Stream(c.sha),
                              c.offset + length};
            const QByteArray& chunk = next.members.front()->chunk;
            next.sha.update(chunk.constData(), static_cast<size_t>(chunk.size()));
            if (chunk.size() < length) {
                for (Member* m : next.members)
                    m->close();
                finished.emplace_back(next.sha.digest(), std::move(next.members));
            } else {
                pending.push_back(std::move(next));
            }
        }
    }

    // Grouping by digest, as hashing every file would: contents that differ but shared a
    // digest would land in one group.
    QHash<QByteArray, QList<qsizetype>> byDigest;
    for (const auto& [digest, group] : finished)
        for (const Member* m : group)
            byDigest[digest].append(m->index);
    QList<QList<qsizetype>> groups;
    for (QList<qsizetype>& g : byDigest) {
        std::sort(g.begin(), g.end());
        groups.append(std::move(g));
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first() < b.first(); });
    return groups;
}

} // namespace Pc::Duplicates
