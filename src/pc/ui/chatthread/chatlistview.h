#pragma once
// The thread's message list: a scroll area that lays out and paints only the bubbles on
// screen, newest at the bottom. The scroll state is a row and how far it is pushed below
// the bottom edge, so opening a chat of any length costs the rows on screen only, and
// rows that change height above or below the view (a decoded picture) do not move it.
#include "pc/ui/chatthread/chatthread.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QDate>
#include <QStringList>

#include <vector>

class QPainter;

namespace Pc::Ui {

class Bubble;
class ThumbnailCache;

class ChatListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    ChatListView(bool group, MediaLookup mediaFor, QWidget* parent = nullptr);
    ~ChatListView() override;

    // Keeps the view at the same distance from the newest message.
    void setMessages(ThreadMessagesPtr messages);
    // query: normalized; currentPosition: the message of the current result, -1 for none.
    void setSearch(const QString& query, int currentPosition);
    void scrollToPosition(int position);
    // Forgets every layout (the language or the look changed).
    void relayout();
    void setFileOpener(std::function<void(const QString&)> open) { m_open = std::move(open); }

    // The newest message at least partly on screen and how many pixels of it lie below.
    int bottomPosition() const;
    int bottomShift() const { return m_shift; }
    // Messages (positions from the newest) painted in the last paint, bottom first.
    QList<int> paintedPositions() const;
    // Where the message is in the viewport, when it was painted last time.
    QRect bubbleRect(int position) const;
    // The bubble of a message, laid out for the current width (built when needed).
    const Bubble& bubble(int position);
    QList<int> selectedPositions() const;
    // The day separators painted in the last paint (a chat's day above its first message),
    // bottom first.
    QStringList paintedDays() const { return m_paintedDays; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Painted {
        int row;
        QRect rect; // the bubble in viewport coordinates
    };
    const Bubble& bubbleAtRow(int row);
    QDate dayOf(int row) const; // invalid for a message without a date
    int dayHeight(int row) const;
    void paintDay(QPainter& p, const QRect& band, const QDate& day);
    int rowHeight(int row);
    int rowCount() const { return m_messages ? m_messages->count() : 0; }
    int bubbleWidth() const;
    void scrollByPixels(int towardsOlder);
    void normalize();
    void syncScrollBar();
    const Painted* paintedAt(QPoint p) const;
    bool opensAt(const Painted& hit, QPoint pos);
    void copySelected();
    void invalidateLayouts();

    ThreadMessagesPtr m_messages;
    bool m_group = false;
    MediaLookup m_mediaFor;
    std::function<void(const QString&)> m_open;
    QPoint m_pressedAt; // in the viewport: a failed open says so there
    ThumbnailCache* m_thumbs;
    QString m_query;
    int m_currentRow = -1;
    int m_selectedRow = -1;

    int m_anchor = 0;           // row index, oldest first
    int m_shift = 0;            // pixels of the anchor row below the viewport's bottom edge
    std::vector<int> m_heights; // -1: not measured for the current width
    QCache<int, Bubble> m_bubbles;
    int m_layoutWidth = 0;
    std::vector<Painted> m_painted;
    QStringList m_paintedDays;
    bool m_syncingScrollBar = false;
    bool m_fits = true; // every message is on screen: no scroll bar
};

} // namespace Pc::Ui
