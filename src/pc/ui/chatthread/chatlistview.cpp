/*
 * Shows a thread from the bottom up and lays out only the rows it needs. Rows count from the
 * oldest (0), while the public positions count from the newest, so each conversion is rowCount() -
 * 1 - value. The scroll state is a pair: m_anchor is the row at the bottom edge and m_shift the
 * pixels of it below that edge. Whatever changes the pair calls normalize, then syncScrollBar,
 * then updates the viewport. Painting records the bubbles' rectangles in m_painted, which the
 * mouse handling and the position queries read.
 */
#include "pc/ui/chatthread/chatlistview.h"

#include "core/translations.h"
#include "pc/ui/chatthread/bubble.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/chatthread/thumbnailcache.h"
#include "pc/ui/opennote.h"
#include "pc/ui/theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int SIDE = 12;
constexpr int ROW_GAP = 8; // split above and below each bubble
constexpr int TOP_PAD = 8;
constexpr int MIN_BUBBLE = 160;
// Room kept beside the widest bubble so that sent and received ones stay apart.
constexpr int OPPOSITE_ROOM = 48;
// Laid-out bubbles kept; a screen holds a few dozen.
constexpr int CACHED_BUBBLES = 400;
constexpr int KEY_STEP = 48;
// The day's date above the first message of each day.
constexpr int DAY_HEIGHT = 24;

} // namespace

// A missing date or one at or before the epoch gives a null day, and such a row gets no heading.
QDate ChatListView::dayOf(int row) const
{
    const QDateTime date = m_messages->dateAt(row);
    return date.isValid() && date.toMSecsSinceEpoch() > 0 ? date.date() : QDate();
}

// Compares only with the row directly before. An undated message between two of the same day
// therefore makes the heading appear again on the second one.
int ChatListView::dayHeight(int row) const
{
    const QDate day = dayOf(row);
    return day.isValid() && (row == 0 || dayOf(row - 1) != day) ? DAY_HEIGHT : 0;
}

ChatListView::ChatListView(bool group, MediaLookup mediaFor, QWidget* parent)
    : QAbstractScrollArea(parent), m_group(group), m_mediaFor(std::move(mediaFor)),
      m_open([this](const QString& path) { openOrSay(viewport(), fileToOpen(path), m_pressedAt); }),
      m_thumbs(new ThumbnailCache(this))
{
    m_bubbles.setMaxCost(CACHED_BUBBLES);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(1);
    // A finished thumbnail can change the height of its row, so the layouts are rebuilt rather
    // than just repainted.
    connect(m_thumbs, &ThumbnailCache::ready, this, [this] { relayout(); });
}

ChatListView::~ChatListView() = default;

// Keeps the view at the same distance from the newest message: with row 89 of 100 at the bottom, a
// list of 120 puts row 109 there. Selection and current result are dropped because row numbers no
// longer mean the same messages; a search has to be set again afterwards.
void ChatListView::setMessages(ThreadMessagesPtr messages)
{
    const int fromNewest = rowCount() > 0 ? rowCount() - 1 - m_anchor : 0;
    m_messages = std::move(messages);
    m_anchor = qBound(0, rowCount() - 1 - fromNewest, qMax(0, rowCount() - 1));
    m_selectedRow = -1;
    m_currentRow = -1;
    // These rectangles belong to the old rows, and a click before the next paint must not hit
    // them.
    m_painted.clear();
    relayout();
}

// Marks the matches but does not scroll; scrollToPosition does that. A negative position means
// there is no current result.
void ChatListView::setSearch(const QString& query, int currentPosition)
{
    m_query = query;
    m_currentRow = currentPosition < 0 ? -1 : rowCount() - 1 - currentPosition;
    relayout();
}

void ChatListView::relayout()
{
    invalidateLayouts();
    normalize();
    syncScrollBar();
    viewport()->update();
}

// Needed whenever something built into a bubble changes: messages, query, thumbnails or width. A
// height of -1 means not measured yet.
void ChatListView::invalidateLayouts()
{
    m_bubbles.clear();
    m_heights.assign(size_t(rowCount()), -1);
    m_layoutWidth = bubbleWidth();
}

// A viewport of 400 gives 328, one of 600 reaches the cap of 460, and one of 200 stops at the
// minimum of 160.
int ChatListView::bubbleWidth() const
{
    return qMin(Bubble::MAX_WIDTH, qMax(MIN_BUBBLE, viewport()->width() - 2 * SIDE - OPPOSITE_ROOM));
}

// Builds the bubble on first use and hands it to the cache, which owns it from then on. The
// reference lasts only until the cache evicts or clears the entry, so it must not be kept.
const Bubble& ChatListView::bubbleAtRow(int row)
{
    if (const Bubble* cached = m_bubbles.object(row))
        return *cached;
    const WhatsApp::WaMessage message = m_messages->at(row);
    BubbleMedia media = BubbleMedia::of(m_mediaFor ? m_mediaFor(message) : std::nullopt);
    // A thumbnail still pending leaves the placeholder in place; the ready signal drops this
    // bubble, and the next build asks the thumbnail cache again.
    if (media.thumb == BubbleMedia::Thumb::Pending) {
        switch (m_thumbs->request(*media.file, &media.image)) {
        case ThumbnailCache::State::Ready: media.thumb = BubbleMedia::Thumb::Ready; break;
        case ThumbnailCache::State::Failed: media.thumb = BubbleMedia::Thumb::Failed; break;
        case ThumbnailCache::State::Pending: break;
        }
    }
    BubbleOptions options;
    options.maxWidth = m_layoutWidth;
    options.showSender = m_group;
    options.query = m_query;
    options.current = row == m_currentRow;
    auto* bubble = new Bubble(message, std::move(media), options);
    // Heights are kept apart from the bubbles, so a row's height stays known after its bubble has
    // left the cache.
    m_heights[size_t(row)] = bubble->size().height() + ROW_GAP + dayHeight(row);
    m_bubbles.insert(row, bubble);
    return *bubble;
}

int ChatListView::rowHeight(int row)
{
    const int known = m_heights[size_t(row)];
    return known >= 0 ? known : bubbleAtRow(row).size().height() + ROW_GAP + dayHeight(row);
}

// Brings the anchor and shift back to a valid pair after any change to them. Only rows between the
// anchor and the edges of the view are measured, which spares a long thread from being laid out in
// full.
void ChatListView::normalize()
{
    const int n = rowCount();
    m_fits = true;
    if (n == 0) {
        m_anchor = m_shift = 0;
        return;
    }
    m_anchor = qBound(0, m_anchor, n - 1);
    // A negative shift is a gap below the anchor, filled by newer rows: row 10 at -30 followed by
    // a row of 50 becomes row 11 at 20. A shift of at least the row's height means the row is
    // wholly below the edge, so the anchor moves to an older one.
    auto settleBottom = [&] {
        while (m_shift < 0 && m_anchor < n - 1)
            m_shift += rowHeight(++m_anchor);
        if (m_shift < 0)
            m_shift = 0; // the newest message rests on the bottom edge
        while (m_anchor > 0 && m_shift >= rowHeight(m_anchor))
            m_shift -= rowHeight(m_anchor--);
    };
    settleBottom();
    // The oldest message may not come down from the top edge: a short chat rests on the bottom.
    const int need = viewport()->height() - TOP_PAD;
    // Adds up the pixels filled above the bottom edge, walking to older rows until the view is
    // full or the rows run out.
    int covered = -m_shift;
    int row = m_anchor;
    for (; row >= 0 && covered < need; --row)
        covered += rowHeight(row);
    if (covered < need) {
        // Moves the content up by the part left empty at the top. With 600 needed and 300 covered
        // the shift drops by 300, and newer rows fill that space; if there are too few, the newest
        // one ends on the bottom edge.
        m_shift -= need - covered;
        settleBottom();
    }
    // True only when every row is in view at once with the newest on the bottom edge; the scroll
    // bar then gets an empty range.
    m_fits = row < 0 && covered <= need && m_anchor == n - 1 && m_shift == 0;
}

// The bar counts rows, not pixels, because the total height is unknown while rows are unmeasured.
void ChatListView::syncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    // Setting range or value calls scrollContentsBy, which would reset m_shift to 0 and lose the
    // pixel position; the flag makes it return at once.
    m_syncingScrollBar = true;
    bar->setRange(0, m_fits ? 0 : qMax(0, rowCount() - 1));
    bar->setPageStep(qMax(1, int(m_painted.size())));
    bar->setValue(m_anchor);
    m_syncingScrollBar = false;
}

// Reached when the user moves the bar. The chosen row is set on the bottom edge, then normalize
// corrects the ends of the thread.
void ChatListView::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar)
        return;
    m_anchor = verticalScrollBar()->value();
    m_shift = 0;
    normalize();
    syncScrollBar();
    viewport()->update();
}

void ChatListView::scrollByPixels(int towardsOlder)
{
    m_shift += towardsOlder;
    normalize();
    syncScrollBar();
    viewport()->update();
}

// Leaves the view alone when the bubble was fully visible at the last paint, and ignores a
// position outside the thread.
void ChatListView::scrollToPosition(int position)
{
    const int row = rowCount() - 1 - position;
    if (row < 0 || row >= rowCount())
        return;
    for (const Painted& p : m_painted) {
        if (p.row == row && viewport()->rect().contains(p.rect))
            return;
    }
    m_anchor = row;
    const int height = rowHeight(row);
    const int view = viewport()->height();
    // Centres the row: in a view of 600 a row of 100 gets a shift of -250, leaving 250 above and
    // below it.
    m_shift = -(view - height) / 2;
    // A message taller than the window: its first match, not its middle, comes into view.
    if (height > view) {
        // With a row of 1500, a view of 600 and a match at 1000, the shift is 1500 - 1000 - 400 =
        // 100: the row's top lies at -800 and the match at 200. The bounds keep the row filling
        // the whole view.
        if (const int matchY = bubbleAtRow(row).firstMatchY(); matchY >= 0)
            m_shift = qBound(0, height - matchY - 2 * view / 3, height - view); // the match a third down
    }
    normalize();
    syncScrollBar();
    viewport()->update();
}

int ChatListView::bottomPosition() const
{
    return rowCount() == 0 ? -1 : rowCount() - 1 - m_anchor;
}

QList<int> ChatListView::paintedPositions() const
{
    QList<int> out;
    for (const Painted& p : m_painted)
        out.append(rowCount() - 1 - p.row);
    return out;
}

QRect ChatListView::bubbleRect(int position) const
{
    const int row = rowCount() - 1 - position;
    for (const Painted& p : m_painted) {
        if (p.row == row)
            return p.rect;
    }
    return {};
}

// The position must lie within the thread, from 0 to rowCount() - 1. The reference has the same
// short life as that of bubbleAtRow.
const Bubble& ChatListView::bubble(int position)
{
    return bubbleAtRow(rowCount() - 1 - position);
}

QList<int> ChatListView::selectedPositions() const
{
    if (m_selectedRow < 0)
        return {};
    return {rowCount() - 1 - m_selectedRow};
}

void ChatListView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Theme::surfaceContainer());
    m_painted.clear();
    m_paintedDays.clear();
    if (m_layoutWidth != bubbleWidth())
        invalidateLayouts();
    const int width = viewport()->width();
    // The bottom of the anchor row, beyond the viewport when the shift is positive. Each row's top
    // becomes the bottom of the next older one, until the view's top is passed.
    int bottom = viewport()->height() + m_shift;
    for (int row = m_anchor; row >= 0 && bottom > 0; --row) {
        const Bubble& b = bubbleAtRow(row);
        const int day = dayHeight(row);
        // The same sum as in bubbleAtRow and rowHeight; if they differed, scrolling would no
        // longer agree with what is drawn.
        const int top = bottom - (b.size().height() + ROW_GAP + day);
        if (day > 0)
            paintDay(p, QRect(0, top, width, day), dayOf(row));
        const QPoint at(b.fromMe() ? width - SIDE - b.size().width() : SIDE, top + day + ROW_GAP / 2);
        b.paint(&p, at, row == m_selectedRow);
        m_painted.push_back({row, QRect(at, b.size())});
        bottom = top;
    }
}

void ChatListView::paintDay(QPainter& p, const QRect& band, const QDate& day)
{
    const QString text = fmtChatDay(day);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const QFontMetrics metrics(small);
    const QSize pill(metrics.horizontalAdvance(text) + 20, metrics.height() + 6);
    const QRect box(QPoint(band.center().x() - pill.width() / 2, band.center().y() - pill.height() / 2 + ROW_GAP / 4),
                    pill);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::surface());
    p.drawRoundedRect(box, pill.height() / 2.0, pill.height() / 2.0);
    p.setFont(small);
    p.setPen(Theme::onSurfaceVariant());
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
    m_paintedDays.append(text);
}

void ChatListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_layoutWidth != bubbleWidth())
        invalidateLayouts();
    normalize();
    syncScrollBar();
}

void ChatListView::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units of angle and moves three text lines: at a line height of 16 that
    // is 48 pixels, and 15 units give 6. Pixel deltas from a touchpad are used as they come.
    const int lines = QFontMetrics(font()).height() * 3;
    const int dy = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() * lines / 120;
    scrollByPixels(dy);
    event->accept();
}

void ChatListView::keyPressEvent(QKeyEvent* event)
{
    // A page leaves a tenth of the view as overlap: 540 of 600 pixels.
    const int page = qMax(KEY_STEP, viewport()->height() * 9 / 10);
    if (event->matches(QKeySequence::Copy)) {
        copySelected();
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp: scrollByPixels(page); break;
    case Qt::Key_PageDown: scrollByPixels(-page); break;
    case Qt::Key_Up: scrollByPixels(KEY_STEP); break;
    case Qt::Key_Down: scrollByPixels(-KEY_STEP); break;
    case Qt::Key_Home:
        // Puts the oldest row on the bottom edge; the call with 0 then normalizes, which fills the
        // view with the newer rows.
        m_anchor = 0;
        m_shift = 0;
        scrollByPixels(0);
        break;
    case Qt::Key_End:
        m_anchor = qMax(0, rowCount() - 1);
        m_shift = 0;
        scrollByPixels(0);
        break;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

// Tests the bubbles only, not the margins or day headings, so a click there finds nothing. The
// pointer is valid until m_painted changes.
const ChatListView::Painted* ChatListView::paintedAt(QPoint pos) const
{
    for (const Painted& p : m_painted) {
        if (p.rect.contains(pos))
            return &p;
    }
    return nullptr;
}

bool ChatListView::opensAt(const Painted& hit, QPoint pos)
{
    return bubbleAtRow(hit.row).openRect().translated(hit.rect.topLeft()).contains(pos);
}

// Any button selects the bubble, or clears the selection beside one; only the left button opens a
// file.
void ChatListView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const Painted* hit = paintedAt(event->position().toPoint());
    m_selectedRow = hit ? hit->row : -1;
    if (hit && event->button() == Qt::LeftButton && opensAt(*hit, event->position().toPoint())) {
        // Set before m_open runs, because the handler from the constructor reads it.
        m_pressedAt = event->position().toPoint();
        m_open(bubbleAtRow(hit->row).openPath());
    }
    viewport()->update();
}

void ChatListView::mouseMoveEvent(QMouseEvent* event)
{
    const Painted* hit = paintedAt(event->position().toPoint());
    const bool opens = hit && opensAt(*hit, event->position().toPoint());
    viewport()->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChatListView::contextMenuEvent(QContextMenuEvent* event)
{
    const Painted* hit = paintedAt(event->pos()); // viewport coordinates, like every viewport event
    if (!hit)
        return;
    m_selectedRow = hit->row;
    viewport()->update();
    QMenu menu(this);
    menu.addAction(Core::tr(u"Copia il testo"_s), this, [this] { copySelected(); });
    menu.exec(event->globalPos());
}

// Checks the row again because the menu runs its own event loop, during which setMessages may have
// cleared the selection.
void ChatListView::copySelected()
{
    if (m_selectedRow < 0 || m_selectedRow >= rowCount())
        return;
    QGuiApplication::clipboard()->setText(bubbleAtRow(m_selectedRow).copyText());
}

} // namespace Pc::Ui
