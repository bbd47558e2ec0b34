/*
 * Shows one month as a grid of day cells and lets the user build a range with two clicks. The
 * state is the shown year and month plus m_start and m_end; tap changes the range, moveYear and
 * moveMonth change the month, and each ends in rebuild, which throws the cells away and makes new
 * ones from that state. The buttons settle m_answer before they close the dialog, so the caller
 * can read it once exec returns. Closing the window another way leaves it empty.
 */
#include "pc/ui/chatthread/rangecalendar.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

// Holds seven cells of 48 px and six gaps of 2 px: 336 + 12 = 348.
constexpr int CONTENT_WIDTH = 360;
constexpr int CELL = 40;

const QString MONTHS[] = {TR_NOOP(u"Gennaio"_s), TR_NOOP(u"Febbraio"_s), TR_NOOP(u"Marzo"_s),
                          TR_NOOP(u"Aprile"_s),  TR_NOOP(u"Maggio"_s),   TR_NOOP(u"Giugno"_s),
                          TR_NOOP(u"Luglio"_s),  TR_NOOP(u"Agosto"_s),   TR_NOOP(u"Settembre"_s),
                          TR_NOOP(u"Ottobre"_s), TR_NOOP(u"Novembre"_s), TR_NOOP(u"Dicembre"_s)};
// Monday first, matching the column offset computed in rebuild.
const QString WEEKDAYS[] = {TR_NOOP(u"lunedì"_s),  TR_NOOP(u"martedì"_s), TR_NOOP(u"mercoledì"_s),
                            TR_NOOP(u"giovedì"_s), TR_NOOP(u"venerdì"_s), TR_NOOP(u"sabato"_s),
                            TR_NOOP(u"domenica"_s)};

bool sameDay(const std::optional<QDate>& a, const QDate& b)
{
    return a && a->year() == b.year() && a->month() == b.month() && a->day() == b.day();
}

// One day of the month: a circle filled for the chosen ends, lighter for the days between.
class DayCell : public QAbstractButton {
public:
    enum class Fill { None, End, Between };
    // The fill and today's mark are fixed here; a changed range shows through the new cells that
    // rebuild makes.
    DayCell(const QDate& day, Fill fill, QWidget* parent)
        : QAbstractButton(parent), m_fill(fill), m_today(day == QDate::currentDate())
    {
        setText(QString::number(day.day()));
        setFixedSize(CELL + 8, CELL);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred in the wider cell: (48 - 40) / 2 + 2 = 6 px from the left, 36 px across, 6 px
        // left over on the right.
        const QRectF circle(QPointF((width() - CELL) / 2.0 + 2, 2), QSizeF(CELL - 4, CELL - 4));
        if (m_fill != Fill::None) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill == Fill::End ? Theme::primary() : Theme::primaryContainer());
            p.drawEllipse(circle);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::surfaceContainer());
            p.drawEllipse(circle);
        }
        QFont f = font();
        f.setBold(m_today);
        f.setUnderline(m_today);
        p.setFont(f);
        p.setPen(m_fill == Fill::End       ? Theme::onPrimary()
                 : m_fill == Fill::Between ? Theme::onPrimaryContainer()
                                           : Theme::onSurface());
        p.drawText(circle, Qt::AlignCenter, text());
    }

private:
    Fill m_fill;
    bool m_today;
};

QToolButton* arrow(bool back)
{
    auto* b = new QToolButton;
    QPixmap right = Icons::pixmap(u"chevron_right"_s, 24, Theme::onSurfaceVariant());
    // The back arrow is the right chevron mirrored.
    b->setIcon(back ? QIcon(right.transformed(QTransform().scale(-1, 1))) : QIcon(right));
    b->setAutoRaise(true);
    return b;
}

} // namespace

RangeCalendar::RangeCalendar(const std::optional<DateRange>& current, QWidget* parent, const std::optional<QDate>& near)
    : QDialog(parent), m_yearLabel(label({}, "cardTitle")), m_monthLabel(label({}, "cardTitle")),
      m_grid(new QGridLayout), m_status(label({}, "muted")), m_all(button({}, "text")), m_cancel(button({}, "text")),
      m_ok(button(u"OK"_s, "filled")) // the same in every language
{
    // allDates counts as no range, so its placeholder date does not decide the month shown.
    const bool given = current && !isAllDates(*current);
    const QDate shown = given ? current->end : near && near->isValid() ? *near : QDate::currentDate();
    m_year = shown.year();
    m_month = shown.month();
    if (given) {
        m_start = current->start;
        m_end = current->end;
    }

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 14);
    v->setSpacing(8);
    auto* title = label(Core::tr(u"Scegli il periodo"_s), "heading");
    v->addWidget(title);

    // Builds one row of back arrow, label and forward arrow; the member pointer decides whether
    // its -1 and +1 move the year or the month.
    auto navRow = [this, v](QLabel* middle, void (RangeCalendar::*move)(int)) {
        auto* row = new QHBoxLayout;
        QToolButton* back = arrow(true);
        QToolButton* forward = arrow(false);
        back->setToolTip(Core::tr(u"Indietro"_s));
        forward->setToolTip(Core::tr(u"Avanti"_s));
        middle->setAlignment(Qt::AlignCenter);
        row->addWidget(back);
        row->addWidget(middle, 1);
        row->addWidget(forward);
        connect(back, &QToolButton::clicked, this, [this, move] { (this->*move)(-1); });
        connect(forward, &QToolButton::clicked, this, [this, move] { (this->*move)(1); });
        v->addLayout(row);
    };
    navRow(m_yearLabel, &RangeCalendar::moveYear);
    navRow(m_monthLabel, &RangeCalendar::moveMonth);

    auto* gridHolder = new QWidget;
    gridHolder->setFixedWidth(CONTENT_WIDTH);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(2);
    gridHolder->setLayout(m_grid);
    v->addWidget(gridHolder, 0, Qt::AlignHCenter);
    m_status->setWordWrap(true);
    v->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_all);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    v->addLayout(buttons);
    m_all->setText(Core::tr(u"Tutte le date"_s));
    m_cancel->setText(Core::tr(u"Annulla"_s));
    setWindowTitle(Core::tr(u"Scegli il periodo"_s));

    connect(m_all, &QPushButton::clicked, this, [this] {
        m_answer = allDates;
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_answer.reset();
        reject();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!m_start)
            return;
        // A lone first day makes a one-day range, with start and end equal.
        m_answer = DateRange{*m_start, m_end.value_or(*m_start)};
        accept();
    });
    rebuild();
}

QString RangeCalendar::status() const
{
    if (!m_start)
        return Core::tr(u"Clicca sul primo giorno"_s);
    if (!m_end)
        return Core::tr(u"Dal {a}: ora clicca sull'ultimo giorno"_s, fmtChatDay(*m_start));
    return Core::tr(u"Dal {a} al {b}"_s, fmtChatDay(*m_start), fmtChatDay(*m_end));
}

// Keeps m_start <= m_end with a small cycle. Clicking 10 then 14 gives 10 to 14; 10 then 7 moves
// the first day to 7 and still waits for the last; 10 twice gives a single day. Once both ends are
// set, the next click starts a new range.
void RangeCalendar::tap(const QDate& day)
{
    if (!m_start || m_end) {
        m_start = day;
        m_end.reset();
    } else if (day < *m_start) {
        m_start = day;
    } else {
        m_end = day;
    }
    rebuild();
}

void RangeCalendar::moveYear(int by)
{
    m_year += by;
    rebuild();
}

// Counts months from year 0 so that a step carries into the year: January 2024 back one is 24288 -
// 1 = 24287, which is year 2023, month 24287 - 24276 + 1 = 12.
void RangeCalendar::moveMonth(int by)
{
    const int index = m_year * 12 + (m_month - 1) + by;
    // Rounds down below zero, where plain division would round towards zero: index -1 gives year
    // -1, month 12.
    m_year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    m_month = index - m_year * 12 + 1;
    rebuild();
}

void RangeCalendar::rebuild()
{
    // Later: the clicked cell is still in its own click handler.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        // Hidden at once because deletion waits for the event loop; until then the old cells would
        // stay visible among the new ones.
        item->widget()->hide();
        item->widget()->deleteLater();
        // The layout item does not own its widget, so it is freed separately.
        delete item;
    }
    m_yearLabel->setText(QString::number(m_year));
    m_monthLabel->setText(Core::tr(MONTHS[m_month - 1]));
    for (int col = 0; col < 7; ++col) {
        auto* head = label(Core::tr(WEEKDAYS[col]).left(1).toUpper(), "small");
        head->setAlignment(Qt::AlignCenter);
        m_grid->addWidget(head, 0, col);
    }
    const QDate first(m_year, m_month, 1);
    if (!first.isValid()) // the calendar has no year 0
        return finishRebuild();
    const int offset = first.dayOfWeek() - 1; // Monday first
    for (int d = 0; d < first.daysInMonth(); ++d) {
        const QDate day = first.addDays(d);
        DayCell::Fill fill = DayCell::Fill::None;
        if (sameDay(m_start, day) || sameDay(m_end, day))
            fill = DayCell::Fill::End;
        else if (m_start && m_end && day > *m_start && day < *m_end)
            fill = DayCell::Fill::Between;
        auto* cell = new DayCell(day, fill, nullptr);
        connect(cell, &QAbstractButton::clicked, this, [this, day] { tap(day); });
        // Row 0 holds the weekday letters. March 2024 starts on a Friday, offset 4: day 1 lands in
        // row 1, column 4, and day 4 in row 2, column 0.
        m_grid->addWidget(cell, 1 + (offset + d) / 7, (offset + d) % 7, Qt::AlignCenter);
    }
    finishRebuild();
}

// Both ways out of rebuild pass here, so the status and the OK button are refreshed even for a
// year without days.
void RangeCalendar::finishRebuild()
{
    m_status->setText(status());
    m_ok->setEnabled(m_start.has_value());
}

} // namespace Pc::Ui
