#include "pc/ui/backupcard.h"

#include "core/translations.h"
#include "pc/ui/percentbar.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::BackupCardView;

namespace Pc::Ui {

BackupCard::BackupCard(const BackupCardView& view, Actions actions, QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* v = dressAsCard(this, view.running ? "primary" : nullptr);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    QString icon = u"backup"_s;
    QColor colour = Theme::primary();
    if (view.icon == BackupCardView::Icon::Sync)
        icon = u"sync"_s;
    else if (view.icon == BackupCardView::Icon::Done)
        icon = u"check_circle"_s, colour = Theme::green();
    top->addWidget(iconTile(icon, colour));
    top->addWidget(label(view.title, "cardTitle"), 1);
    if (view.canOpenFolder && actions.openFolder) {
        auto* open = button(Core::tr(u"Apri i backup"_s), "outlined", u"folder_open"_s);
        connect(open, &QPushButton::clicked, this, [f = actions.openFolder] { f(); });
        top->addWidget(open, 0, Qt::AlignTop);
    }
    v->addLayout(top);
    if (view.showBar)
        v->addWidget(new PercentBar(view.fraction));
    for (const QString& line : view.lines)
        v->addWidget(label(line, view.running ? nullptr : "muted"));
    if (view.currentFile) {
        auto* file = new QLabel;
        setRole(file, "small");
        file->setTextFormat(Qt::PlainText);
        file->setText(fontMetrics().elidedText(*view.currentFile, Qt::ElideMiddle, 640));
        file->setToolTip(*view.currentFile);
        v->addWidget(file);
    }
    if (view.running && actions.stop) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* stop = button(Core::tr(u"Interrompi"_s), "outlined", u"stop"_s);
        connect(stop, &QPushButton::clicked, this, [f = actions.stop] { f(); });
        row->addWidget(stop);
        v->addLayout(row);
    }
}

} // namespace Pc::Ui
