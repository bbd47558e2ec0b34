// The duplicate search's bound on open files, checked both by its own count and by the
// handles that the process really holds (Linux: /proc/self/fd).
#include "pc/duplicates/contenthasher.h"
#include "pc/duplicates/openfilebudget.h"

#include "tests/pc/duplicates/duptree.h"

#include <QDirIterator>

#include <atomic>
#include <thread>

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;
using DupTest::pattern;

namespace {

// Counts, over and over until stopped, the handles of this process open on files under
// `root`, and keeps the highest count seen.
class OpenHandleWatch {
public:
    explicit OpenHandleWatch(QString root)
        : m_root(std::move(root)), m_thread([this] {
              while (!m_stop.load())
                  m_peak = std::max(m_peak.load(), countNow());
          })
    {}
    ~OpenHandleWatch() { stop(); }

    int stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    int countNow() const
    {
        int n = 0;
        QDirIterator it(u"/proc/self/fd"_s, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext())
            if (it.nextFileInfo().symLinkTarget().startsWith(m_root))
                ++n;
        return n;
    }

    QString m_root;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_peak{0};
    std::thread m_thread;
};

} // namespace

TEST(OpenFileBudget, TheSearchNeverHoldsMoreFilesOpenThanItsBudget)
{
    constexpr int LIMIT = 6;
    DupTest::Tree t;
    // Sets read side by side (up to the limit) and larger ones hashed file by file, big
    // enough that reads overlap across threads.
    for (int i = 0; i < 5; ++i)
        t.write(u"small/%1"_s.arg(i), pattern(300'000, 1));
    for (int i = 0; i < 5; ++i)
        t.write(u"small2/%1"_s.arg(i), pattern(310'000, 2));
    for (int i = 0; i < 30; ++i)
        t.write(u"large/%1"_s.arg(i), pattern(200'000, i % 3));
    for (int i = 0; i < 12; ++i)
        t.write(u"big/%1"_s.arg(i), pattern(5'000'000 / 12 * 2, 4));
    const QList<SizeGroup> sizes = sizeGroupsOf(t.root());
    const QList<DupGroup> plain = DupTest::plainGroups(t.root(), sizes);

    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        OpenFileBudget budget(LIMIT);
        OpenHandleWatch watch(QDir(t.root()).canonicalPath());
        const QList<DupGroup> groups = hashSizeGroups(
            t.root(), sizes, [](qsizetype) {}, threads, budget);
        const int seen = watch.stop();
        EXPECT_EQ(groups, plain);
        EXPECT_LE(budget.peak(), LIMIT);
        EXPECT_GE(budget.peak(), 1);
        EXPECT_LE(seen, LIMIT);
    }
}
