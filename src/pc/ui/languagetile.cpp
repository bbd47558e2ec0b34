/*
 * Lays out a card inside a push button: icon, title over subtitle, and an arrow. A click opens a
 * LanguageDialog, and when that is accepted the subtitle is read again from Core; the title is set
 * once, in the constructor.
 */
#include "pc/ui/languagetile.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/languagedialog.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

LanguageTile::LanguageTile(QWidget* parent) : QPushButton(parent)
{
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"QPushButton { background: white; border: 1px solid %1; border-radius: 16px; text-align: left; }"
                  u"QPushButton:hover { background: %2; }"_s.arg(Theme::outlineVariant().name(),
                                                                 Theme::surfaceContainerLow().name()));
    setMinimumHeight(72);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 10, 14, 10);
    row->setSpacing(14);
    row->addWidget(iconLabel(u"language"_s, Theme::primary(), 26));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = label(Core::languageTileTitle(), "cardTitle");
    // The labels cover part of the button, so they let mouse events through to it.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle = label(subtitle(), "muted");
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->addWidget(title);
    text->addWidget(m_subtitle);
    row->addLayout(text, 1);
    row->addWidget(iconLabel(u"chevron_right"_s, Theme::onSurfaceVariant(), 24));
    connect(this, &QPushButton::clicked, this, [this] {
        auto* dialog = new LanguageDialog(window());
        // The effective language may stay the same (automatic on a system in that language).
        connect(dialog, &QDialog::accepted, this, [this] { m_subtitle->setText(subtitle()); });
        // open() returns at once, so the subtitle is refreshed from the accepted signal connected
        // above; with the tile as context, that connection ends if the tile goes first.
        dialog->open();
    });
}

QString LanguageTile::subtitle() const
{
    return Core::languageTileSubtitle();
}

} // namespace Pc::Ui
