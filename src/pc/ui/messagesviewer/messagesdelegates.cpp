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
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    f.setBold(bold);
    return f;
}

void paintBackground(QPainter* p, const QStyleOptionViewItem& option)
{
    if (option.state & QStyle::State_Selected)
        p->fillRect(option.rect, Theme::primaryContainer());
    else if (option.state & QStyle::State_MouseOver)
        p->fillRect(option.rect, Theme::surfaceContainerLow());
}

// One line of plain text, cut with an ellipsis where it does not fit.
void paintLine(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment align = Qt::AlignLeft)
{
    p->setFont(font);
    p->setPen(colour);
    const QFontMetrics fm(font);
    QString line = text;
    line.replace(u'\n', u' ');
    p->drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, fm.elidedText(line, Qt::ElideRight, box.width()));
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
    const qreal s = circle.width() / 6.0;
    QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    auto arrow = [&](QPointF from, QPointF to) {
        p->drawLine(from, to);
        const QPointF d = (from - to) / std::hypot(from.x() - to.x(), from.y() - to.y()) * s * 0.9;
        // Head: the shaft's direction turned by +-45 degrees.
        const qreal k = 0.70710678;
        p->drawLine(to, to + QPointF(d.x() * k - d.y() * k, d.x() * k + d.y() * k));
        p->drawLine(to, to + QPointF(d.x() * k + d.y() * k, -d.x() * k + d.y() * k));
    };
    switch (glyph) {
    case CallGlyph::Received: arrow(c + QPointF(s, -s), c + QPointF(-s, s)); break;
    case CallGlyph::Outgoing: arrow(c + QPointF(-s, s), c + QPointF(s, -s)); break;
    case CallGlyph::Missed: {
        QPainterPath v;
        v.moveTo(c + QPointF(-1.3 * s, -0.6 * s));
        v.lineTo(c + QPointF(0, 0.8 * s));
        v.lineTo(c + QPointF(1.3 * s, -0.6 * s));
        p->drawPath(v);
        p->drawLine(c + QPointF(-1.3 * s, -0.6 * s), c + QPointF(-0.4 * s, -0.6 * s));
        p->drawLine(c + QPointF(-1.3 * s, -0.6 * s), c + QPointF(-1.3 * s, 0.3 * s));
        break;
    }
    case CallGlyph::Ended: {
        QPainterPath handset;
        handset.moveTo(c + QPointF(-1.4 * s, 0.5 * s));
        handset.quadTo(c + QPointF(0, -1.2 * s), c + QPointF(1.4 * s, 0.5 * s));
        p->drawPath(handset);
        break;
    }
    case CallGlyph::Blocked:
        p->drawEllipse(c, 1.2 * s, 1.2 * s);
        p->drawLine(c + QPointF(-0.85 * s, 0.85 * s), c + QPointF(0.85 * s, -0.85 * s));
        break;
    case CallGlyph::Plain:
        p->drawRoundedRect(QRectF(c.x() - 0.7 * s, c.y() - 1.2 * s, 1.4 * s, 2.4 * s), 0.3 * s, 0.3 * s);
        break;
    }
}

QRect badgeRect(const QRect& row)
{
    return QRect(row.left() + PAD, row.top() + (row.height() - BADGE) / 2, BADGE, BADGE);
}

} // namespace

void ConversationDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Conversation& c = RecordListModel<Conversation>::of(index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    paintBackground(p, option);
    const QRect row = option.rect;
    paintBadge(p, badgeRect(row), MessagesRows::badgeLetter(c.first.name), option.font);
    const QString count = QString::number(c.sms.size());
    const QFont small = withSize(option.font, 0.85);
    const int countWidth = QFontMetrics(small).horizontalAdvance(count) + 4;
    const int left = row.left() + PAD + BADGE + GAP;
    const int right = row.right() - PAD;
    const int half = row.height() / 2;
    paintLine(p, QRect(left, row.top() + 8, right - left - countWidth - 8, half - 8), MessagesRows::conversationTitle(c),
              withSize(option.font, 1.0, true), Theme::onSurface());
    paintLine(p, QRect(left, row.top() + half, right - left - countWidth - 8, half - 8), c.first.body, option.font,
              Theme::onSurfaceVariant());
    paintLine(p, QRect(right - countWidth, row.top(), countWidth, row.height()), count, small, Theme::outline(),
              Qt::AlignRight);
    p->restore();
}

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {200, ROW_HEIGHT};
}

void CallDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Call& call = RecordListModel<Call>::of(index);
    const auto kind = MessagesRows::callKind(call.type);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    paintBackground(p, option);
    const QRect row = option.rect;
    paintCallGlyph(p, QRectF(badgeRect(row)), kind.glyph, kind.colour);
    const QFont small = withSize(option.font, 0.9);
    const QString date = fmtChatDate(call.date);
    const int dateWidth = QFontMetrics(small).horizontalAdvance(date) + 4;
    const int left = row.left() + PAD + BADGE + GAP;
    const int right = row.right() - PAD;
    const int half = row.height() / 2;
    paintLine(p, QRect(left, row.top() + 6, right - left - dateWidth - 12, half - 6), MessagesRows::callTitle(call),
              withSize(option.font, 1.0, true), Theme::onSurface());
    paintLine(p, QRect(left, row.top() + half, right - left - dateWidth - 12, half - 6), MessagesRows::callSubtitle(call),
              option.font, kind.colour);
    paintLine(p, QRect(right - dateWidth, row.top(), dateWidth, row.height()), date, small, Theme::onSurfaceVariant(),
              Qt::AlignRight);
    p->restore();
}

QSize CallDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {200, ROW_HEIGHT};
}

void ContactDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Contact& contact = RecordListModel<Contact>::of(index);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    paintBackground(p, option);
    const QRect row = option.rect;
    paintBadge(p, badgeRect(row), MessagesRows::badgeLetter(contact.name), option.font);
    const int left = row.left() + PAD + BADGE + GAP;
    const int width = row.right() - PAD - left;
    const QString sources = MessagesRows::contactSources(contact);
    // The lines start at the same height in every row, with or without the sources line.
    const int lineHeight = 20;
    int top = row.top() + (row.height() - 3 * lineHeight) / 2;
    paintLine(p, QRect(left, top, width, lineHeight), MessagesRows::contactName(contact), withSize(option.font, 1.0, true),
              Theme::onSurface());
    top += lineHeight;
    paintLine(p, QRect(left, top, width, lineHeight), MessagesRows::contactDetails(contact), option.font,
              Theme::onSurfaceVariant());
    if (!sources.isEmpty())
        paintLine(p, QRect(left, top + lineHeight, width, lineHeight), sources, withSize(option.font, 0.85),
                  Theme::primary());
    p->restore();
}

QSize ContactDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {200, ROW_HEIGHT};
}

} // namespace Pc::Ui
