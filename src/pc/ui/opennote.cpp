/*
 * Opens a path through the platform layer and, if that fails, shows the reason in a small card
 * floating over the window that was clicked. openOrSay() turns the failure into text and passes it
 * to showOpenNote(), which finds or creates the window's single note and places it in window
 * coordinates. Later failures reuse that note, with new text, a new position and a fresh timer.
 */
#include "pc/ui/opennote.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

constexpr int NOTE_WIDTH = 420;
constexpr int MARGIN = 8;
constexpr int SHOWN_MS = 15000;
const QString NOTE_NAME = u"openFailureNote"_s;

class OpenNote : public QFrame {
public:
    explicit OpenNote(QWidget* window) : QFrame(window), m_text(label(QString()))
    {
        setObjectName(NOTE_NAME);
        auto* v = dressAsCard(this, "error");
        auto* row = new QHBoxLayout;
        row->addWidget(iconLabel(u"error"_s, Theme::error()), 0, Qt::AlignTop);
        m_text->setTextFormat(Qt::PlainText); // the path is the user's, not markup
        m_text->setWordWrap(true);
        row->addWidget(m_text, 1);
        v->addLayout(row);
        m_timer.setSingleShot(true);
        m_timer.setInterval(SHOWN_MS);
        QObject::connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    }

    void say(const QString& text, QPoint below)
    {
        m_text->setText(text);
        m_text->setAccessibleName(text);
        QWidget* window = parentWidget();
        const int width = qMin(NOTE_WIDTH, window->width() - 2 * MARGIN);
        // Keeps the width positive even in a window narrower than the two margins.
        setFixedWidth(qMax(width, 1));
        adjustSize();
        // Pushes the note left when it would cross the right edge: a click at 900 in a window 1000
        // wide, with a note of 420, gives x = 572. The inner qMax keeps the upper bound from
        // falling below the lower one, which qBound requires.
        const int x = qBound(MARGIN, below.x(), qMax(MARGIN, window->width() - this->width() - MARGIN));
        int y = below.y();
        // Too low, so it moves up: at y 560, with a height of 80 in a window of 600, it lands at
        // 512.
        if (y + height() > window->height() - MARGIN)
            y = qMax(MARGIN, window->height() - height() - MARGIN);
        move(x, y);
        show();
        raise();
        // Starting a running timer begins the 15 seconds again, so a replaced text gets its full
        // time.
        m_timer.start();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        hide();
        event->accept();
    }

private:
    QLabel* m_text;
    QTimer m_timer;
};

} // namespace

QString openFailureText(const QString& path, Platform::OpenFailure failure)
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (failure) {
    case Platform::OpenFailure::None: return {};
    case Platform::OpenFailure::Missing:
        return Core::tr(
            u"Non riesco ad aprire {a}: non c'è più (forse è stato spostato o cancellato, o il disco è scollegato)."_s,
            shown);
    case Platform::OpenFailure::NoProgram:
        return Core::tr(u"Non riesco ad aprire {a}: il sistema non ha un programma che lo apra."_s, shown);
    }
    return {};
}

void showOpenNote(QWidget* clicked, const QString& text, std::optional<QPoint> at)
{
    if (!clicked)
        return;
    QWidget* window = clicked->window();
    // OpenNote declares no Q_OBJECT, so the type alone would match any QFrame; the name is what
    // identifies the note and must stay unique among the window's direct children.
    auto* note = window->findChild<OpenNote*>(NOTE_NAME, Qt::FindDirectChildrenOnly);
    if (!note)
        note = new OpenNote(window);
    const QPoint local = at.value_or(QPoint(0, clicked->height() + 4));
    note->say(text, clicked->mapTo(window, local));
}

bool openOrSay(QWidget* clicked, const QString& path, std::optional<QPoint> at)
{
    const Platform::OpenFailure failure = Platform::openFolder(path);
    if (failure == Platform::OpenFailure::None)
        return true;
    showOpenNote(clicked, openFailureText(path, failure), at);
    return false;
}

} // namespace Pc::Ui
