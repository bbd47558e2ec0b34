/*
 * Builds a card for one folder, with its path and its buttons. Everything is set in the
 * constructor, so another path, default state or language needs a new card. Changing and resetting
 * go to the caller's callbacks, while opening is done here.
 */
#include "pc/ui/foldercard.h"

#include "core/translations.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"
#include "platform/desktop/openfolder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

FolderCard::FolderCard(const QString& path, bool isDefault, std::function<void()> choose, std::function<void()> reset,
                       QWidget* parent)
    : QFrame(parent)
{
    setProperty("card", true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(iconLabel(u"folder"_s, Theme::primary(), 28), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* pathLabel = label(path);
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(pathLabel);
    if (isDefault)
        text->addWidget(label(Core::tr(u"(predefinita)"_s), "small"));
    top->addLayout(text, 1);
    v->addLayout(top);
    auto* row = new QHBoxLayout;
    auto* change = button(Core::tr(u"Cambia cartella"_s), "filled", u"edit"_s);
    // The callback must hold a function, since a click calls it without a check.
    connect(change, &QPushButton::clicked, this, [choose = std::move(choose)] { choose(); });
    row->addWidget(change);
    auto* open = button(Core::tr(u"Apri"_s), "outlined", u"folder_open"_s);
    // The path is captured by copy, because the parameter refers to the caller's string, which may
    // be gone by the time of the click.
    connect(open, &QPushButton::clicked, this, [path] { Platform::openFolder(path); });
    row->addWidget(open);
    // For the default folder `reset` is never called, so it may be empty there.
    if (!isDefault) {
        auto* back = button(Core::tr(u"Torna a quella predefinita"_s), "text");
        connect(back, &QPushButton::clicked, this, [reset = std::move(reset)] { reset(); });
        row->addWidget(back);
    }
    row->addStretch(1);
    v->addLayout(row);
}

} // namespace Pc::Ui
