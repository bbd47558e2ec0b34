/*
 * Supplies the chat list's rows and paints them. The model holds the chats and the id of the
 * selected one, and the delegate gets both through ChatRole and SelectedRole. The selection is
 * kept as an id instead of a row, so it survives a new list in another order.
 */
#include "pc/ui/whatsappviewer/chatlistmodel.h"

#include "pc/ui/chatthread/daterangedialog.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

// The reset makes attached views drop their old indexes. The selected id is left as it is and
// marks its chat again if the new list contains it.
void ChatListModel::setChats(QList<WhatsApp::WaChat> chats)
{
    beginResetModel();
    m_chats = std::move(chats);
    endResetModel();
}

void ChatListModel::setSelected(std::optional<qint64> chatId)
{
    // The old row has to be looked up before m_selected is overwritten. Going from row 2 to row 5
    // repaints those two rows; an id that is not in the list gives -1 and is skipped.
    const int before = m_selected ? rowOf(*m_selected) : -1;
    m_selected = chatId;
    const int after = chatId ? rowOf(*chatId) : -1;
    for (int row : {before, after})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
}

int ChatListModel::rowOf(qint64 chatId) const
{
    for (int row = 0; row < m_chats.size(); ++row)
        if (m_chats.at(row).id == chatId)
            return row;
    return -1;
}

int ChatListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : static_cast<int>(m_chats.size());
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_chats.size())
        return {};
    const auto& chat = m_chats.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return chat.name;
    case ChatRole: return QVariant::fromValue(chat);
    case SelectedRole: return m_selected && *m_selected == chat.id;
    default: return {};
    }
}

namespace {

// Gives the text for the round badge: "  anna" becomes "A", and an empty or blank name becomes
// "#".
QString badgeLetter(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return u"#"_s;
    // A letter outside the basic plane (an emoji) is two UTF-16 units.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

} // namespace

void ChatListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto chat = index.data(ChatListModel::ChatRole).value<WhatsApp::WaChat>();
    const bool selected = index.data(ChatListModel::SelectedRole).toBool();
    // The view uses the same painter for other rows, so pen, brush and font changes are undone by
    // the restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // Selection takes precedence over hover, so the selected row does not change under the mouse.
    if (selected)
        painter->fillRect(r, Theme::primaryContainer());
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, Theme::surfaceContainerLow());

    constexpr int badge = 40;
    // Centres the badge vertically; a row 64 pixels high leaves (64 - 40) / 2 = 12 above it.
    const QRect badgeRect(r.left() + 12, r.top() + (r.height() - badge) / 2, badge, badge);
    painter->setPen(Qt::NoPen);
    painter->setBrush(chat.group ? Theme::whatsApp() : Theme::primary());
    painter->drawEllipse(badgeRect);
    if (chat.group) {
        const QPixmap icon = Icons::pixmap(u"group"_s, 24, Qt::white);
        // Half of the 24 pixel icon, to get from the centre to its top left corner.
        painter->drawPixmap(badgeRect.center() - QPoint(12, 12), icon);
    } else {
        QFont letter = option.font;
        letter.setBold(true);
        letter.setPointSizeF(letter.pointSizeF() * 1.2);
        painter->setFont(letter);
        painter->setPen(Qt::white);
        painter->drawText(badgeRect, Qt::AlignCenter, badgeLetter(chat.name));
    }

    const QString count = QString::number(chat.count);
    QFont small = option.font;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // The count is measured first because the name and date get the width it leaves. In a row from
    // 0 to 279 with a count 20 wide, the text runs from 63 to 279 - 14 - 20 - 10 = 235, and the
    // count starts at 245.
    const int countWidth = QFontMetrics(small).horizontalAdvance(count);
    const int textLeft = badgeRect.right() + 12;
    const int textRight = r.right() - 14 - countWidth - 10;

    QFont nameFont = option.font;
    nameFont.setBold(true);
    painter->setFont(nameFont);
    painter->setPen(Theme::onSurface());
    const QFontMetrics nameMetrics(nameFont);
    const QRect nameRect(textLeft, r.top() + 10, textRight - textLeft, nameMetrics.height());
    // A name too long for its space ends in an ellipsis instead of running into the count.
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(chat.name, Qt::ElideRight, nameRect.width()));

    painter->setFont(small);
    painter->setPen(Theme::onSurfaceVariant());
    const QRect dateRect(textLeft, nameRect.bottom() + 4, textRight - textLeft, QFontMetrics(small).height());
    // A chat without a last date leaves this line blank; the name keeps its place.
    painter->drawText(dateRect, Qt::AlignLeft | Qt::AlignVCenter, chat.last ? fmtChatDate(*chat.last) : QString());
    painter->drawText(QRect(textRight + 10, r.top(), countWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, count);
    painter->restore();
}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The height is the same for all rows whatever the font, so name and date must fit into
    // ROW_HEIGHT. paint() uses the width the view actually grants, not 280.
    return {280, ROW_HEIGHT};
}

} // namespace Pc::Ui
