/*
 * Small factories that give the pages a common look. They mostly set dynamic properties or object
 * names for a style sheet to match, and leave colours and fonts to it. New widgets without a
 * parent belong to the caller until a layout adopts them.
 */
#include "pc/ui/widgets.h"

#include "pc/ui/icons.h"
#include "pc/ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

QLabel* label(const QString& text, const char* role, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // Texts can contain names from outside; as plain text, "<b>Anna</b>" appears with its tags
    // instead of in bold.
    l->setTextFormat(Qt::PlainText);
    if (role)
        setRole(l, role);
    return l;
}

QPushButton* button(const QString& text, const char* kind, const QString& icon, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        // The filled and danger kinds get a white icon, and the other kinds one in the primary
        // colour.
        const bool light = qstrcmp(kind, "filled") == 0 || qstrcmp(kind, "danger") == 0;
        b->setIcon(Icons::icon(icon, light ? QColor(Qt::white) : Theme::primary(), 18));
        b->setIconSize(QSize(18, 18));
    }
    return b;
}

QFrame* card(QVBoxLayout** layout, const char* tint, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    QVBoxLayout* v = dressAsCard(frame, tint);
    if (layout)
        *layout = v;
    return frame;
}

// Installs the layout on the frame, so the frame must not have one yet. A null tint leaves the
// property unset.
QVBoxLayout* dressAsCard(QFrame* frame, const char* tint)
{
    frame->setProperty("card", true);
    if (tint)
        frame->setProperty("tint", QString::fromLatin1(tint));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(10);
    return v;
}

QHBoxLayout* cardHeading(const QString& icon, const QColor& colour, const QString& title)
{
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(iconTile(icon, colour, 40));
    // The title takes the spare width, so a widget added later, such as a help button, ends up at
    // the right edge.
    head->addWidget(label(title, "cardTitle"), 1);
    return head;
}

QFrame* horizontalDivider()
{
    auto* f = new QFrame;
    f->setObjectName(u"hdivider"_s);
    return f;
}

QFrame* verticalDivider()
{
    auto* f = new QFrame;
    f->setObjectName(u"divider"_s);
    return f;
}

QLabel* iconTile(const QString& icon, const QColor& colour, int size)
{
    auto* l = new QLabel;
    l->setPixmap(Icons::tile(icon, colour, size));
    l->setFixedSize(size, size);
    return l;
}

QLabel* iconLabel(const QString& icon, const QColor& colour, int size)
{
    auto* l = new QLabel;
    l->setPixmap(Icons::pixmap(icon, size, colour));
    l->setFixedSize(size, size);
    return l;
}

// Empties the layout but keeps the layout itself. Nested box layouts are emptied first and then
// deleted as items of their parent.
void clearLayout(QBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deletion waits for the event loop, since the call may come from a signal of this very
        // widget. Hiding it makes it vanish at once.
        if (QWidget* w = item->widget())
            w->deleteLater(), w->hide();
        else if (auto* sub = qobject_cast<QBoxLayout*>(item->layout()))
            clearLayout(sub);
        delete item;
    }
}

// The column pointer is written without a check and must not be null, unlike the one in card().
QWidget* centredColumn(int maxWidth, QVBoxLayout** column)
{
    auto* outer = new QWidget;
    outer->setObjectName(u"page"_s);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(24, 24, 24, 32);
    auto* inner = new QWidget;
    inner->setMaximumWidth(maxWidth);
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    // Up to the column's maximum width, centred.
    centre->addStretch(1);
    // The large factor gives the column nearly all the width until it reaches its maximum; the
    // rest is split between the sides. With a maximum of 800 in a page 1048 wide, the margins take
    // 48 and about 100 remains on each side.
    centre->addWidget(inner, 1000, Qt::AlignTop);
    centre->addStretch(1);
    *column = v;
    return outer;
}

QProgressBar* smallSpinner(int width)
{
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(width, 8);
    return spinner;
}

} // namespace Pc::Ui
