/*
 * Paints groups of identical files as rounded cards and keeps the view exactly as tall as all of
 * them. The delegate reads the size text, paths and kept index through the model's roles; its
 * sizeHint() and paint() must use the same geometry constants, or lines would spill out of their
 * card. fitHeight() adds up those size hints whenever rows come or go, and wheel events are left
 * to the parent, which does the scrolling.
 */
#include "pc/ui/duplicatespage/dupgrouplist.h"

#include "pc/ui/duplicatespage/dupgroupmodel.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

namespace {

constexpr int ICON = 18;
constexpr int RADIUS = 16;

// Holds no state of its own: what it draws comes from the index and the style option, so a
// dataChanged from the model is enough to move the tick.
class DupGroupDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A group of three files takes 2 * 16 + 26 + 3 * 26 + 12 = 148 pixels, the last 12 being
        // the gap below the card.
        const auto lines = int(index.data(DupGroupModel::PathsRole).toStringList().size());
        return {option.rect.width(), 2 * DupGroupList::PADDING + DupGroupList::HEADER_HEIGHT
                                         + lines * DupGroupList::LINE_HEIGHT + DupGroupList::GAP};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The half pixels put the 1-pixel outline on whole pixels, and leaving out GAP at the
        // bottom separates this card from the next.
        const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -DupGroupList::GAP - 0.5);
        QPainterPath path;
        path.addRoundedRect(box, RADIUS, RADIUS);
        p->fillPath(path, Qt::white);
        p->setPen(QPen(Theme::outlineVariant(), 1));
        p->drawPath(path);

        const int left = option.rect.left() + DupGroupList::PADDING;
        const int width = option.rect.width() - 2 * DupGroupList::PADDING;
        int y = option.rect.top() + DupGroupList::PADDING;
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(Theme::onSurface());
        p->drawText(QRect(left, y, width, DupGroupList::HEADER_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(DupGroupModel::SizeTextRole).toString());
        y += DupGroupList::HEADER_HEIGHT;

        const QStringList paths = index.data(DupGroupModel::PathsRole).toStringList();
        // An index of -1, for a group without files, matches no line.
        const int kept = index.data(DupGroupModel::KeptRole).toInt();
        const QFontMetrics plainMetrics(option.font), boldMetrics(bold);
        for (int i = 0; i < paths.size(); ++i, y += DupGroupList::LINE_HEIGHT) {
            const bool isKept = i == kept;
            const QPixmap icon = isKept ? Icons::pixmap(u"check_circle"_s, ICON, Theme::green())
                                        : Icons::pixmap(u"content_copy"_s, ICON, Theme::outline());
            // Centres the 18-pixel icon in its 26-pixel line, 4 pixels from the top.
            p->drawPixmap(left, y + (DupGroupList::LINE_HEIGHT - ICON) / 2, icon);
            const QRect textRect(left + ICON + 10, y, width - ICON - 10, DupGroupList::LINE_HEIGHT);
            p->setFont(isKept ? bold : option.font);
            p->setPen(isKept ? Theme::onSurface() : Theme::onSurfaceVariant());
            // Drawn as text, never markup: the paths come from the phone.
            const QFontMetrics& fm = isKept ? boldMetrics : plainMetrics;
            // Shortened in the middle, so that both the start of the path and the file name stay
            // readable. The metrics must be those of the font in use, as bold text is wider.
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(paths[i], Qt::ElideMiddle, textRect.width()));
        }
        p->restore();
    }
};

} // namespace

DupGroupList::DupGroupList(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new DupGroupDelegate(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Heights differ with the number of files, so the view must ask for each row's size.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    viewport()->setAutoFillBackground(false);
}

void DupGroupList::setModel(QAbstractItemModel* model)
{
    // Comes first, because fitHeight() reads model(), and because the view's own reset handling is
    // then connected ahead of fitHeight().
    QListView::setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &DupGroupList::fitHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &DupGroupList::fitHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DupGroupList::fitHeight);
    fitHeight();
}

void DupGroupList::fitHeight()
{
    int height = 0;
    // Without rows the height becomes 0. A dataChanged does not lead here, since a new rule moves
    // the tick but leaves the number of lines alone.
    for (int row = 0; row < model()->rowCount(); ++row)
        height += sizeHintForRow(row);
    setFixedHeight(height);
}

void DupGroupList::wheelEvent(QWheelEvent* event)
{
    // The page scrolls, not the list.
    event->ignore();
}

} // namespace Pc::Ui
