#include "pc/duplicates/lockstepgrouper.h"

#include <QFile>

#include <algorithm>
#include <cstring>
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
    OpenFileBudget* budget = nullptr; // holds one handle of it while `file` is set
    // This round's bytes, in the shared scratch buffer.
    const char* chunk = nullptr;
    qint64 length = 0;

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

    // Reads up to `wanted` bytes into `into` (fewer only at the end of the file); false on
    // an error.
    bool read(char* into, qint64 wanted)
    {
        length = 0;
        chunk = into;
        while (length < wanted) {
            const qint64 n = file->read(into + length, wanted - length);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            length += n;
        }
        return true;
    }

    bool sameChunkAs(const Member& other) const
    {
        return length == other.length && std::memcmp(chunk, other.chunk, size_t(length)) == 0;
    }
};

// Files whose content so far is identical.
struct ContentClass {
    std::vector<Member*> members; // in walk order
    qint64 offset = 0;
};

} // namespace

qsizetype lockstepLimit(const OpenFileBudget& budget)
{
    return std::min<qsizetype>(MAX_LOCKSTEP_FILES, budget.limit());
}

QList<QList<qsizetype>> groupByContent(const QStringList& paths, OpenFileBudget& budget, std::vector<char>& scratch)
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
    QList<QList<qsizetype>> groups;
    while (!pending.empty()) {
        ContentClass c = std::move(pending.back());
        pending.pop_back();
        // A class is read whole before the next one: its chunks can share the scratch.
        const qint64 length = chunkAt(c.offset, c.members.size());
        const size_t needed = size_t(length) * c.members.size();
        if (scratch.size() < needed)
            scratch.resize(needed);
        size_t slot = 0;
        std::erase_if(c.members, [&](Member* m) {
            if (m->read(scratch.data() + length * qint64(slot++), length))
                return false;
            m->close();
            return true;
        });

        // Split by chunk content; a differing length (a file changed since the walk) is
        // a difference too.
        std::vector<std::vector<Member*>> parts;
        for (Member* m : c.members) {
            auto same = std::find_if(parts.begin(), parts.end(),
                                     [m](const std::vector<Member*>& p) { return p.front()->sameChunkAs(*m); });
            if (same == parts.end())
                parts.push_back({m});
            else
                same->push_back(m);
        }
        for (auto& part : parts) {
            if (part.size() < 2) {
                part.front()->close();
                continue;
            }
            if (part.front()->length < length) {
                // All at their end with the same bytes: identical files.
                QList<qsizetype> group;
                for (Member* m : part) {
                    group.append(m->index);
                    m->close();
                }
                groups.append(std::move(group));
            } else {
                pending.push_back(ContentClass{std::move(part), c.offset + length});
            }
        }
    }
    for (QList<qsizetype>& g : groups)
        std::sort(g.begin(), g.end());
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first() < b.first(); });
    return groups;
}

QList<QList<qsizetype>> groupByContent(const QStringList& paths, OpenFileBudget& budget)
{
    std::vector<char> scratch;
    return groupByContent(paths, budget, scratch);
}

} // namespace Pc::Duplicates
