/*
 * Builds a card from a Spec in its constructor; later only the description and its minimum height
 * change. Each resize measures the wrapped description again, so that the layout leaves room for
 * all its lines.
 */
#include "pc/ui/actioncard.h"

#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pc::Ui {

ActionCard::ActionCard(const Spec& spec, QWidget* parent) : QFrame(parent)
{
    setProperty("card", true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 16);
    v->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(iconTile(spec.icon, spec.colour), 0, Qt::AlignTop);
    auto* title = label(spec.title, "cardTitle");
    top->addWidget(title, 1, Qt::AlignVCenter);
    v->addLayout(top);
    m_description = label(spec.description, "muted");
    v->addWidget(m_description);
    // Takes up the spare height when the card is stretched, which keeps the button at the bottom.
    v->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_button = Ui::button(spec.buttonText, spec.filled ? "filled" : "outlined", spec.buttonIcon);
    m_button->setEnabled(static_cast<bool>(spec.action));
    if (spec.action)
        connect(m_button, &QPushButton::clicked, this, [action = spec.action] { action(); });
    row->addWidget(m_button);
    v->addLayout(row);
}

void ActionCard::setDescription(const QString& text)
{
    m_description->setText(text);
}

void ActionCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A grid row takes its height from the size hints; the wrapped description needs the
    // height for its actual width.
    const int needed = m_description->heightForWidth(m_description->width());
    // heightForWidth gives -1 for a label that does not wrap. An unchanged height is skipped, as a
    // new minimum starts another layout pass.
    if (needed > 0 && needed != m_description->minimumHeight())
        m_description->setMinimumHeight(needed);
}

} // namespace Pc::Ui
