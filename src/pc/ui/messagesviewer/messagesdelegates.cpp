/*
 * Paints the rows of the conversation, call and contact lists. RowDelegate::paint() is the common
 * frame: it fills the background, works out the badge and text rectangles and calls the subclass's
 * paintRow() between save() and restore(). Each paintRow() fetches its record from the model by
 * index, takes the wording from MessagesRows and draws it through the helpers, which set the
 * painter state they need. Nothing is remembered from one row to the next.
 */
#include "pc/ui/messagesviewer/messagesdelegates.h"

#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/messagesviewer/messagesrows.h"
#include "pc/ui/messagesviewer/recordlistmodel.h"
#include "pc/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;
using Pc::Messages::Call;
using Pc::Messages::Contact;
using Pc::Messages::Conversation;
using Pc::Ui::MessagesRows::CallGlyph;

namespace Pc::Ui {
namespace {

constexpr int PAD = 12;
constexpr int BADGE = 40;
constexpr int GAP = 12;

QFont withSize(const QFont& base, qreal factor, bool bold = false)
{
    QFont f = base;
    // A font set in pixels reports a point size of -1; its size is then left alone and only the
    // weight changes.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    f.setBold(bold);
    return f;
}

// One line of plain text, cut with an ellipsis where it does not fit.
void paintLine(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment align = Qt::AlignLeft)
{
    p->setFont(font);
    p->setPen(colour);
    const QFontMetrics fm(font);
    QString line = text;
    // A message body may hold line breaks; as spaces they let the start of the whole text run on
    // in the single line.
    line.replace(u'\n', u' ');
    p->drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                fm.elidedText(line, Qt::ElideRight, box.width()));
}

void paintBadge(QPainter* p, const QRect& circle, const QString& letter, const QFont& font)
{
    p->setPen(Qt::NoPen);
    // Apart from the selected row's colour, so that the badge stays visible on it.
    p->setBrush(QColor(0xE8, 0xDE, 0xF8));
    p->drawEllipse(circle);
    p->setFont(withSize(font, 1.15, true));
    p->setPen(Theme::tertiary());
    p->drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, letter);
}

// A small line drawing of the call's kind, centred in the circle.
void paintCallGlyph(QPainter* p, const QRectF& circle, CallGlyph glyph, const QColor& colour)
{
    QColor tint = colour;
    tint.setAlphaF(0.14f);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(circle);
    const QPointF c = circle.center();
    // Glyphs are measured in sixths of the circle's width: for a badge of 40, s is about 6.7, and
    // the furthest offset used, 1.4 s, stays well inside the radius of 3 s.
    const qreal s = circle.width() / 6.0;
    QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    auto arrow = [&](QPointF from, QPointF to) {
        p->drawLine(from, to);
        // A vector from the tip back towards the tail, 0.9 s long whatever the length of the
        // shaft. The two ends must differ, or this divides by zero.
        const QPointF d = (from - to) / std::hypot(from.x() - to.x(), from.y() - to.y()) * s * 0.9;
        // Head: the shaft's direction turned by +-45 degrees.
        const qreal k = 0.70710678;
        // For the outgoing arrow d is about (-0.64 s, 0.64 s), so the turned strokes run 0.9 s
        // straight left and 0.9 s straight down from the tip.
        p->drawLine(to, to + QPointF(d.x() * k - d.y() * k, d.x() * k + d.y() * k));
        p->drawLine(to, to + QPointF(d.x() * k + d.y() * k, -d.x() * k + d.y() * k));
    };
    switch (glyph) {
    // y grows downwards, so this arrow points to the lower left and the outgoing one to the upper
    // right.
    case CallGlyph::Received: arrow(c + QPointF(s, -s), c + QPointF(-s, s)); break;
    case CallGlyph::Outgoing: arrow(c + QPointF(-s, s), c + QPointF(s, -s)); break;
    case CallGlyph::Missed: {
        QPainterPath v;
        v.moveTo(c + QPointF(-1.3 * s, -0.6 * s));
        v.lineTo(c + QPointF(0, 0.8 * s));
        v.lineTo(c + QPointF(1.3 * s, -0.6 * s));
        p->drawPath(v);
        // Two short strokes from the V's left end turn that end into an arrowhead.
        p->drawLine(c + QPointF(-1.3 * s, -0.6 * s), c + QPointF(-0.4 * s, -0.6 * s));
        p->drawLine(c + QPointF(-1.3 * s, -0.6 * s), c + QPointF(-1.3 * s, 0.3 * s));
        break;
    }
    case CallGlyph::Ended: {
        QPainterPath handset;
        handset.moveTo(c + QPointF(-1.4 * s, 0.5 * s));
        // The curve does not reach its control point: its top lies at 0.25 * 0.5 s - 0.5 * 1.2 s +
        // 0.25 * 0.5 s = -0.35 s, which makes a shallow arch.
        handset.quadTo(c + QPointF(0, -1.2 * s), c + QPointF(1.4 * s, 0.5 * s));
        p->drawPath(handset);
        break;
    }
    case CallGlyph::Blocked:
        p->drawEllipse(c, 1.2 * s, 1.2 * s);
        // Each end is 0.85 * 1.414 = 1.2 s from the centre, so the bar stops on the ring.
        p->drawLine(c + QPointF(-0.85 * s, 0.85 * s), c + QPointF(0.85 * s, -0.85 * s));
        break;
    case CallGlyph::Plain:
        p->drawRoundedRect(QRectF(c.x() - 0.7 * s, c.y() - 1.2 * s, 1.4 * s, 2.4 * s), 0.3 * s, 0.3 * s);
        break;
    }
}

} // namespace

void RowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Selection is tested first, so a selected row keeps its colour under the mouse.
    if (option.state & QStyle::State_Selected)
        p->fillRect(option.rect, Theme::primaryContainer());
    else if (option.state & QStyle::State_MouseOver)
        p->fillRect(option.rect, Theme::surfaceContainerLow());
    const QRect row = option.rect;
    const QRect badge(row.left() + PAD, row.top() + (row.height() - BADGE) / 2, BADGE, BADGE);
    // QRect::right() is the last column inside the rectangle, hence the + 1. In a row starting at
    // 0 the badge covers columns 12 to 51 and the text starts at 64.
    const int left = badge.right() + 1 + GAP;
    paintRow(p, option, index, badge, QRect(left, row.top(), row.right() - PAD - left, row.height()));
    p->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The same for each index, so measuring a row never reads its record.
    return {200, m_height};
}

void ConversationDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const QRect& badge, const QRect& text) const
{
    const Conversation& c = RecordListModel<Conversation>::of(index);
    paintBadge(p, badge, MessagesRows::badgeLetter(c.first.name), option.font);
    const QString count = QString::number(c.sms.size());
    const QFont small = withSize(option.font, 0.85);
    // The count is measured first and the two lines get the width that remains, so a long title is
    // cut before it can run under the number.
    const int countWidth = QFontMetrics(small).horizontalAdvance(count) + 4;
    const int half = text.height() / 2;
    const int width = text.width() - countWidth - 8;
    // In a text area 64 high, the title takes 8 to 31 and the body 32 to 55, leaving 8 free above
    // and below.
    paintLine(p, QRect(text.left(), text.top() + 8, width, half - 8), MessagesRows::conversationTitle(c),
              withSize(option.font, 1.0, true), Theme::onSurface());
    paintLine(p, QRect(text.left(), text.top() + half, width, half - 8), c.first.body, option.font,
              Theme::onSurfaceVariant());
    paintLine(p, QRect(text.right() - countWidth, text.top(), countWidth, text.height()), count, small,
              Theme::outline(), Qt::AlignRight);
}

void CallDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                            const QRect& badge, const QRect& text) const
{
    const Call& call = RecordListModel<Call>::of(index);
    // One look-up supplies the colour of both the glyph and the subtitle, so the two match.
    const auto kind = MessagesRows::callKind(call.type);
    paintCallGlyph(p, QRectF(badge), kind.glyph, kind.colour);
    const QFont small = withSize(option.font, 0.9);
    const QString date = fmtChatDate(call.date);
    const int dateWidth = QFontMetrics(small).horizontalAdvance(date) + 4;
    const int half = text.height() / 2;
    const int width = text.width() - dateWidth - 12;
    paintLine(p, QRect(text.left(), text.top() + 6, width, half - 6), MessagesRows::callTitle(call),
              withSize(option.font, 1.0, true), Theme::onSurface());
    paintLine(p, QRect(text.left(), text.top() + half, width, half - 6), MessagesRows::callSubtitle(call), option.font,
              kind.colour);
    paintLine(p, QRect(text.right() - dateWidth, text.top(), dateWidth, text.height()), date, small,
              Theme::onSurfaceVariant(), Qt::AlignRight);
}

void ContactDelegate::paintRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                               const QRect& badge, const QRect& text) const
{
    const Contact& contact = RecordListModel<Contact>::of(index);
    paintBadge(p, badge, MessagesRows::badgeLetter(contact.name), option.font);
    // The lines start at the same height in every row, with or without the sources line.
    const int lineHeight = 20;
    // A row of 78 leaves 78 - 60 = 18 spare, so the lines start at 9, 29 and 49.
    QRect line(text.left(), text.top() + (text.height() - 3 * lineHeight) / 2, text.width(), lineHeight);
    paintLine(p, line, MessagesRows::contactName(contact), withSize(option.font, 1.0, true), Theme::onSurface());
    line.translate(0, lineHeight);
    paintLine(p, line, MessagesRows::contactDetails(contact), option.font, Theme::onSurfaceVariant());
    line.translate(0, lineHeight);
    paintLine(p, line, MessagesRows::contactSources(contact), withSize(option.font, 0.85), Theme::primary());
}

} // namespace Pc::Ui
