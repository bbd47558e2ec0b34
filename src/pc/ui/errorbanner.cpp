/*
 * Shows an error text with a close button whose click is handed to the owner's callback; the
 * message can be replaced in place.
 */
#include "pc/ui/errorbanner.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

ErrorBanner::ErrorBanner(const QString& message, std::function<void()> dismiss, QWidget* parent) : QFrame(parent)
{
    setProperty("card", true);
    setProperty("tint", u"error"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel(u"error"_s, Theme::error()), 0, Qt::AlignTop);
    m_text = label(message);
    // Lets the user select the message and copy it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    auto* close = new QToolButton;
    close->setProperty("kind", u"icon"_s);
    close->setIcon(Icons::icon(u"close"_s, Theme::error()));
    close->setToolTip(Core::tr(u"Nascondi"_s));
    // The banner does not hide itself: removing it is up to the callback. The callback must not be
    // empty, since calling an empty std::function throws.
    connect(close, &QToolButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    row->addWidget(close, 0, Qt::AlignTop);
}

void ErrorBanner::setMessage(const QString& message)
{
    m_text->setText(message);
}

QString ErrorBanner::message() const
{
    return m_text->text();
}

} // namespace Pc::Ui
