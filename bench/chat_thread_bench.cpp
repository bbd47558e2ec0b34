// The chat thread with a very long chat, offscreen: time from construction to the first
// painted frame, time for 200 page scrolls each painted, and one search over the whole
// chat; against the cheapest Qt list (a QListView of plain strings with uniform rows)
// given the same texts in the same run. Prints the best of three and the peak RSS.
//   chat_thread_bench [MESSAGES=200000]
#include "pc/ui/chatthread/chatlistview.h"
#include "pc/ui/chatthread/chatthread.h"
#include "pc/ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Pc::WhatsApp::WaMessage;

namespace {

constexpr int PAGES = 200;
constexpr int RUNS = 3;
const QSize WINDOW(900, 700);

// The same count gives the same chat on each execution, because the seed is fixed and each value
// comes from it in draw order. Adding, removing or moving a call to next() changes the messages
// after it, so timings from before and after such a change are not comparable.
QList<WaMessage> makeChat(int count)
{
    static const QStringList words = {u"ciao"_s,   u"domani"_s, u"stasera"_s, u"pizza"_s, u"lavoro"_s,  u"treno"_s,
                                      u"grazie"_s, u"sì"_s,     u"forse"_s,   u"mamma"_s, u"partita"_s, u"foto"_s};
    static const QStringList senders = {u"Giulia"_s, u"Marco"_s, u"Anna Rossi"_s, u"+39 333 1234567"_s};
    QList<WaMessage> out;
    out.reserve(count);
    quint32 seed = 12345;
    // The state is a quint32, so the multiplication wraps modulo 2^32 by definition instead of
    // overflowing. The new state is also the value returned.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const QDateTime base(QDate(2019, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        WaMessage m;
        m.id = i + 1;
        m.fromMe = next() % 3 == 0;
        // Messages are 97 seconds apart, so the last of 200000 falls about 224 days after base.
        // The cast keeps the product in 64 bits; as an int it would overflow past i = 22139006.
        m.date = base.addSecs(qint64(i) * 97);
        const int n = 1 + int(next() % 40);
        QStringList text;
        for (int w = 0; w < n; ++w)
            text.append(words[int(next() % words.size())]);
        m.text = text.join(u' ');
        // About one message in twenty gets a type from 1 to 3 and a media name; it keeps its text
        // too. The named files are not created by this program.
        if (next() % 20 == 0) {
            m.type = 1 + int(next() % 3);
            m.media = u"Media/file%1"_s.arg(i);
        }
        if (!m.fromMe)
            m.sender = senders[int(next() % senders.size())];
        out.append(m);
    }
    return out;
}

// Linux reports ru_maxrss in KiB. It is a high-water mark that does not fall when memory is freed,
// so main can only read growth from samples taken in order.
long peakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Renders the widget whether or not the offscreen window has been exposed yet.
void paint(QWidget* w)
{
    // One buffer serves both lists and is allocated at the first paint, so later frames pay for
    // drawing only.
    static QImage buffer(WINDOW, QImage::Format_ARGB32_Premultiplied);
    w->render(&buffer);
}

void pageUp(QWidget* target, QWidget* painted)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    // sendEvent runs the key handler before it returns and does not take ownership, so the event
    // can live on the stack. Painting right after forces the work for this page into the measured
    // time.
    QApplication::sendEvent(target, &press);
    paint(painted);
}

int scrollValue(QAbstractScrollArea* area)
{
    return area->verticalScrollBar()->value();
}

// The start values exceed any plausible time in milliseconds, so the first run replaces them in
// best().
struct Times {
    double open = 1e9;
    double scroll = 1e9;
    double search = 1e9;
    int rowsScrolled = 0; // to see that both lists really moved
};

void best(Times& t, const Times& run)
{
    t.open = qMin(t.open, run.open);
    t.scroll = qMin(t.scroll, run.scroll);
    t.search = qMin(t.search, run.search);
    // The last run's value is kept, not a minimum: it is a check on movement, not a time.
    t.rowsScrolled = run.rowsScrolled;
}

Times ours(const QList<WaMessage>& chat)
{
    Times t;
    QElapsedTimer clock;
    clock.start();
    // Construction is inside the clock, because building the thread from the whole chat is part of
    // the time to the first frame.
    auto thread = std::make_unique<Pc::Ui::ChatThread>(chat, true, [](const WaMessage& m) { return m.media; });
    thread->resize(WINDOW);
    thread->show();
    paint(thread->list()->viewport());
    t.open = clock.nsecsElapsed() / 1e6;
    clock.restart();
    for (int i = 0; i < PAGES; ++i)
        pageUp(thread->list(), thread->list()->viewport());
    t.scroll = clock.nsecsElapsed() / 1e6;
    t.rowsScrolled = thread->list()->bottomPosition();
    clock.restart();
    thread->searchField()->setText(u"partita pizza"_s);
    paint(thread->list()->viewport());
    t.search = clock.nsecsElapsed() / 1e6;
    return t;
}

// The texts are copied out before the clock starts, so the list is not charged for extracting them
// from the messages.
Times reference(const QList<WaMessage>& chat)
{
    Times t;
    QStringList texts;
    texts.reserve(chat.size());
    for (const WaMessage& m : chat)
        texts.append(m.text);
    QElapsedTimer clock;
    clock.start();
    QStringListModel model(texts);
    QListView view;
    // With uniform sizes the view measures one row and reuses its size, instead of asking for the
    // size of 200000 rows.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(WINDOW);
    view.show();
    view.scrollToBottom();
    paint(view.viewport());
    t.open = clock.nsecsElapsed() / 1e6;
    clock.restart();
    // The view starts at the end and pages upwards, so the scroll value falls and bottom minus the
    // final value is positive.
    const int bottom = scrollValue(&view);
    for (int i = 0; i < PAGES; ++i) {
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        paint(view.viewport());
    }
    t.scroll = clock.nsecsElapsed() / 1e6;
    t.rowsScrolled = bottom - scrollValue(&view);
    clock.restart();
    int found = 0;
    for (const QString& s : texts)
        found += s.contains(u"partita pizza"_s, Qt::CaseInsensitive) ? 1 : 0;
    t.search = clock.nsecsElapsed() / 1e6;
    Q_UNUSED(found);
    return t;
}

QString loadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    // Keeps the three averages and drops the rest: "0.52 0.58 0.59 1/389 4242" becomes "0.52 0.58
    // 0.59".
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(u' ', 0, 2) : u"?"_s;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Pc::Ui::Theme::apply(app);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;

    const long rssStart = peakRssKiB();
    const QList<WaMessage> chat = makeChat(count);
    const long rssChat = peakRssKiB();
    Times mine, ref;
    for (int run = 0; run < RUNS; ++run)
        best(mine, ours(chat));
    // Sampled before the reference lists run; since the peak cannot fall, a later sample would
    // include their memory.
    const long rssThread = peakRssKiB();
    for (int run = 0; run < RUNS; ++run)
        best(ref, reference(chat));

    std::printf("messages: %d   load average: %s\n", count, qPrintable(loadAverage()));
    std::printf("%-34s %10s %10s %8s\n", "best of 3, ms", "thread", "QListView", "ratio");
    // The ratio is the thread's time over the list's: 30 ms against 20 ms prints 1.50, and above 1
    // the thread is slower.
    auto row = [](const char* what, double a, double b) {
        std::printf("%-34s %10.1f %10.1f %8.2f\n", what, a, b, a / b);
    };
    row("construction to first paint", mine.open, ref.open);
    row("200 page scrolls, each painted", mine.scroll, ref.scroll);
    row("search over the chat + repaint", mine.search, ref.search);
    std::printf("messages scrolled by the page scrolls: thread %d, QListView %d\n", mine.rowsScrolled, ref.rowsScrolled);
    std::printf("peak RSS: %ld MiB at start, %ld MiB with the chat, %ld MiB after the threads\n", rssStart / 1024,
                rssChat / 1024, rssThread / 1024);
    return 0;
}
