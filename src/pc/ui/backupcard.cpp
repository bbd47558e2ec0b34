/*
 * Builds the backup card's widgets once, then changes only their contents and visibility for each
 * view passed to setView. The icon, the tint and the running state are remembered, so a view that
 * repeats them costs no new pixmap and no new pass of the style sheet. All three start without a
 * value, which makes the first view apply them whatever it holds. The buttons forward to the
 * callbacks in m_actions, and setView hides a button whose callback is empty.
 */
#include "pc/ui/backupcard.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/percentbar.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::BackupCardView;

namespace Pc::Ui {
namespace {

constexpr int ICON_SIZE = 44;
constexpr int FILE_NAME_WIDTH = 640;

// A tooltip is shown as markup whenever its text looks like markup; escaped inside a
// paragraph, a file name from the phone is always shown as it is.
QString plainToolTip(const QString& text)
{
    return u"<p style='white-space:pre-wrap'>"_s + text.toHtmlEscaped() + u"</p>"_s;
}

// The style sheet matches on the role and tint properties: apply it again after a change.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

BackupCard::BackupCard(Actions actions, QWidget* parent) : QFrame(parent), m_actions(std::move(actions))
{
    QVBoxLayout* v = dressAsCard(this);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    m_icon = new QLabel;
    m_icon->setFixedSize(ICON_SIZE, ICON_SIZE);
    top->addWidget(m_icon);
    m_title = label(QString(), "cardTitle");
    top->addWidget(m_title, 1);
    m_open = button(Core::tr(u"Apri i backup"_s), "outlined", u"folder_open"_s);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_actions.openFolder)
            m_actions.openFolder(m_open);
    });
    top->addWidget(m_open, 0, Qt::AlignTop);
    v->addLayout(top);
    m_bar = new PercentBar(std::nullopt);
    v->addWidget(m_bar);
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(10);
    v->addLayout(m_lines);
    m_file = new QLabel;
    setRole(m_file, "small");
    m_file->setTextFormat(Qt::PlainText);
    v->addWidget(m_file);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_stop = button(Core::tr(u"Interrompi"_s), "outlined", u"stop"_s);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_actions.stop)
            m_actions.stop();
    });
    row->addWidget(m_stop);
    v->addLayout(row);
}

BackupCard::BackupCard(const BackupCardView& view, Actions actions, QWidget* parent)
    : BackupCard(std::move(actions), parent)
{
    setView(view);
}

void BackupCard::setIcon(BackupCardView::Icon icon)
{
    if (m_shownIcon == icon)
        return;
    m_shownIcon = icon;
    switch (icon) {
    case BackupCardView::Icon::Sync: m_icon->setPixmap(Icons::tile(u"sync"_s, Theme::primary(), ICON_SIZE)); break;
    case BackupCardView::Icon::Done:
        m_icon->setPixmap(Icons::tile(u"check_circle"_s, Theme::green(), ICON_SIZE));
        break;
    case BackupCardView::Icon::Backup: m_icon->setPixmap(Icons::tile(u"backup"_s, Theme::primary(), ICON_SIZE)); break;
    }
}

// An empty string stands for no tint. The early return keeps the repolish, which goes through the
// whole style sheet, to real changes of state.
void BackupCard::setTinted(bool tinted)
{
    if (m_tinted == tinted)
        return;
    m_tinted = tinted;
    setProperty("tint", tinted ? u"primary"_s : QString());
    repolish(this);
}

void BackupCard::setView(const BackupCardView& view)
{
    setIcon(view.icon);
    setTinted(view.running);
    m_title->setText(view.title);
    // The button needs both a folder the view allows to open and a callback that opens it.
    m_open->setVisible(view.canOpenFolder && m_actions.openFolder);
    m_bar->setVisible(view.showBar);
    if (view.showBar)
        m_bar->setFraction(view.fraction);
    // Labels are added when a view has more lines than any before it and are not removed. After
    // views of 3, 1 and 2 lines there are still 3 labels, with 3, 1 and 2 of them visible in turn.
    while (m_lineLabels.size() < view.lines.size()) {
        m_lineLabels.append(label(QString(), view.running ? nullptr : "muted"));
        m_lines->addWidget(m_lineLabels.last());
    }
    // Only a change of state needs this pass over the labels: while the state stays the same, the
    // older ones have the right role and new ones received it when created.
    if (m_running != view.running) {
        m_running = view.running;
        for (QLabel* line : m_lineLabels) {
            setRole(line, view.running ? "" : "muted");
            repolish(line);
        }
    }
    for (qsizetype i = 0; i < m_lineLabels.size(); ++i) {
        QLabel* line = m_lineLabels[i];
        const bool shown = i < view.lines.size();
        if (shown)
            line->setText(view.lines[i]);
        line->setVisible(shown);
    }
    m_file->setVisible(view.currentFile.has_value());
    if (view.currentFile) {
        // Cutting the middle keeps the start of the name and its extension readable; the tooltip
        // carries the full name.
        m_file->setText(fontMetrics().elidedText(*view.currentFile, Qt::ElideMiddle, FILE_NAME_WIDTH));
        m_file->setToolTip(plainToolTip(*view.currentFile));
    }
    m_stop->setVisible(view.running && m_actions.stop);
}

} // namespace Pc::Ui
