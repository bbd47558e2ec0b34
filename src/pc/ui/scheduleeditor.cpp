/*
 * Builds the editing card once, in the constructor, from the values in Spec. Simple controls go
 * through change(), which hands onChange a modified copy of the schedule; weekdays and folders are
 * worked out by ScheduleEdits, the folders' result passing through apply(). The controls are not
 * updated from the new values here: m_spec stays as it was given, so the owner has to build a new
 * editor for a change to show and for the next change to start from it.
 */
#include "pc/ui/scheduleeditor.h"

#include "core/schedule/schedulelabels.h"
#include "core/translations.h"
#include "pc/ui/expandable.h"
#include "pc/ui/theme.h"
#include "pc/ui/timepickerdialog.h"
#include "pc/ui/widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Core::Schedule::ScheduleChanges;
using Pc::Screens::DataState;
using Pc::Screens::ScheduleEdits;

namespace Pc::Ui {

ScheduleEditor::ScheduleEditor(Spec spec, QWidget* parent) : QFrame(parent), m_spec(std::move(spec))
{
    QVBoxLayout* v = dressAsCard(this);
    v->setSpacing(12);
    const auto& s = m_spec.schedule;

    auto* enabled = new QCheckBox(Core::tr(u"Backup automatico attivo"_s));
    enabled->setObjectName(u"enabled"_s);
    // The value is set before the signal is connected, so filling in the card does not report a
    // change. The other check boxes keep the same order.
    enabled->setChecked(s.enabled);
    connect(enabled, &QCheckBox::toggled, this, [this](bool on) { change(ScheduleChanges{.enabled = on}); });
    v->addWidget(enabled);
    v->addWidget(label(s.describe(), "muted"));
    // With the automatic backup off, the card is reduced to the switch, the description and the
    // note. The hidden settings are not lost, since change() copies the whole schedule and alters
    // just the switch.
    if (s.enabled) {
        addFrequency(v);
        auto* timeRow = new QHBoxLayout;
        timeRow->addWidget(iconLabel(u"schedule"_s, Theme::onSurfaceVariant(), 22));
        timeRow->addWidget(label(Core::tr(u"Ora"_s)));
        auto* time = button(s.timeLabel(), "outlined");
        time->setObjectName(u"time"_s);
        connect(time, &QPushButton::clicked, this, &ScheduleEditor::pickTime);
        timeRow->addWidget(time);
        timeRow->addStretch(1);
        v->addLayout(timeRow);
        v->addWidget(horizontalDivider());
        auto* heading = label(Core::tr(u"Nel backup automatico includi:"_s), "muted");
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        v->addWidget(heading);
        addDataFoldOut(v);
        auto* wa = new QCheckBox(Core::tr(u"WhatsApp"_s));
        wa->setChecked(s.includeWhatsApp);
        connect(wa, &QCheckBox::toggled, this, [this](bool on) { change(ScheduleChanges{.includeWhatsApp = on}); });
        v->addWidget(wa);
        auto* messages = new QCheckBox(Core::tr(u"SMS, chiamate e rubrica"_s));
        messages->setChecked(s.includeMessages);
        connect(messages, &QCheckBox::toggled, this,
                [this](bool on) { change(ScheduleChanges{.includeMessages = on}); });
        v->addWidget(messages);
        v->addWidget(horizontalDivider());
        auto* wifi = new QHBoxLayout;
        wifi->setSpacing(12);
        wifi->addWidget(iconLabel(u"wifi"_s, Theme::primary(), 22), 0, Qt::AlignTop);
        auto* wifiText = new QVBoxLayout;
        wifiText->addWidget(label(Core::tr(u"Sempre e solo sul Wi-Fi di casa"_s)));
        wifiText->addWidget(label(
            Core::tr(
                u"Telefono e PC si parlano solo quando sono sulla stessa rete Wi-Fi: i file non passano mai da Internet e non si usano i dati del telefono."_s),
            "small"));
        wifi->addLayout(wifiText, 1);
        v->addLayout(wifi);
        auto* charging = new QCheckBox(Core::tr(u"Solo quando il telefono è in carica"_s));
        charging->setChecked(s.onlyCharging);
        connect(charging, &QCheckBox::toggled, this, [this](bool on) { change(ScheduleChanges{.onlyCharging = on}); });
        v->addWidget(charging);
        addAlert(v);
    }
    v->addWidget(label(m_spec.note, "small"));
}

Screens::ScheduleEdits ScheduleEditor::edits() const
{
    // Made afresh from m_spec on each call. The last argument tells whether switched-off folders
    // can be reported, which is the case when the page gave a handler for them.
    return ScheduleEdits(m_spec.schedule, m_spec.folders, m_spec.off, static_cast<bool>(m_spec.onFoldersChange));
}

void ScheduleEditor::apply(const Screens::ScheduleEdit& edit)
{
    // An edit can carry a new list of switched-off folders, a new schedule, or both. The folders
    // are handed over first, and a part without a handler is dropped.
    if (edit.off && m_spec.onFoldersChange)
        m_spec.onFoldersChange(*edit.off);
    if (edit.schedule && m_spec.onChange)
        m_spec.onChange(*edit.schedule);
}

void ScheduleEditor::change(const ScheduleChanges& changes)
{
    // The copy starts from the schedule the editor was built with. A second change before the
    // redraw would therefore not contain the first one.
    if (m_spec.onChange)
        m_spec.onChange(m_spec.schedule.copyWith(changes));
}

void ScheduleEditor::toggleData()
{
    apply(edits().toggleData());
}

void ScheduleEditor::toggleFolder(const QString& path, bool checked)
{
    apply(edits().toggleFolder(path, checked));
}

void ScheduleEditor::pickTime()
{
    // The dialog's parent is the window and not this card, so it stays open if the page replaces
    // the editor in the meantime.
    auto* dialog = new TimePickerDialog(Core::tr(u"Ora del backup"_s), m_spec.schedule.hour, m_spec.schedule.minute,
                                        window());
    // For the same reason the handler captures copies and uses the dialog as its context: it must
    // not touch `this`. The chosen time is put into the schedule as it was when the dialog opened.
    auto onChange = m_spec.onChange;
    const auto schedule = m_spec.schedule;
    connect(dialog, &TimePickerDialog::timeChosen, dialog, [onChange, schedule](int h, int m) {
        if (onChange)
            onChange(schedule.copyWith(ScheduleChanges{.hour = h, .minute = m}));
    });
    dialog->open();
}

void ScheduleEditor::addFrequency(QVBoxLayout* v)
{
    const auto& s = m_spec.schedule;
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    const std::pair<QString, QString> parts[] = {{u"daily"_s, Core::tr(u"Ogni giorno"_s)},
                                                 {u"weekly"_s, Core::tr(u"Ogni settimana"_s)},
                                                 {u"monthly"_s, Core::tr(u"Ogni mese"_s)}};
    // A frequency other than weekly or monthly, the empty one included, is shown as daily. The
    // stored value is not corrected here; it changes when the user clicks one of the buttons.
    const QString frequency = s.frequency == u"weekly"_s || s.frequency == u"monthly"_s ? s.frequency : u"daily"_s;
    for (const auto& part : parts) {
        const QString value = part.first;
        auto* b = button(part.second, value == frequency ? "filled" : "outlined",
                         value == frequency ? u"check"_s : QString());
        connect(b, &QPushButton::clicked, this, [this, value] { change(ScheduleChanges{.frequency = value}); });
        row->addWidget(b);
    }
    row->addStretch(1);
    v->addLayout(row);
    if (frequency == u"weekly"_s) {
        auto* days = new QHBoxLayout;
        days->setSpacing(6);
        for (int day = 1; day <= 7; ++day) {
            // The chip shows just the first letter, which different days can share, as martedì and
            // mercoledì do in Italian. The tooltip gives the full name and the object name holds
            // the day's number from 1 to 7.
            const QString name = Core::Schedule::weekdayName(day);
            const bool on = s.weekdays.contains(day);
            auto* chip = button(name.left(1).toUpper(), on ? "filled" : "outlined");
            chip->setToolTip(name);
            chip->setObjectName(u"weekday%1"_s.arg(day));
            // The letter needs the whole width: no side padding of ordinary buttons.
            chip->setProperty("chip", true);
            chip->setFixedWidth(44);
            // `on` is the state drawn on this chip, so a click asks for the opposite.
            // toggleWeekday may return nothing, and then no schedule is sent and the chip stays as
            // it is.
            connect(chip, &QPushButton::clicked, this, [this, day, on] {
                if (const auto next = edits().toggleWeekday(day, !on); next && m_spec.onChange)
                    m_spec.onChange(*next);
            });
            days->addWidget(chip);
        }
        days->addStretch(1);
        v->addLayout(days);
    } else if (frequency == u"monthly"_s) {
        auto* monthRow = new QHBoxLayout;
        monthRow->addWidget(label(Core::tr(u"Giorno del mese: "_s)));
        auto* day = new QComboBox;
        day->setObjectName(u"monthDay"_s);
        // The choices stop at 28, the last day that every month has.
        for (int d = 1; d <= 28; ++d)
            day->addItem(QString::number(d), d);
        // A stored day outside the choices is clamped for display: 31 selects index 27, which
        // reads 28, and 0 selects index 0, which reads 1. The schedule itself keeps its value
        // until the user picks a day.
        day->setCurrentIndex(std::clamp(s.monthDay, 1, 28) - 1);
        // activated fires on the user's choice and not on setCurrentIndex, unlike
        // currentIndexChanged. The days start at 1 and are consecutive, so index 4 means day 5.
        connect(day, &QComboBox::activated, this, [this](int index) { change(ScheduleChanges{.monthDay = index + 1}); });
        monthRow->addWidget(day);
        monthRow->addStretch(1);
        v->addLayout(monthRow);
    }
}

void ScheduleEditor::addDataFoldOut(QVBoxLayout* v)
{
    const auto e = edits();
    const bool haveFolders = !m_spec.folders.isEmpty();
    const DataState state = e.dataState();
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(28, 0, 0, 4);
    for (const auto& folder : m_spec.folders) {
        auto* box = new QCheckBox(Core::tr(folder.label));
        box->setChecked(e.folderChecked(folder.path));
        // Without a handler for folder changes the boxes still show what is included, but can't be
        // clicked.
        box->setEnabled(static_cast<bool>(m_spec.onFoldersChange));
        // The path is copied because the loop variable no longer exists when the box is clicked.
        const QString path = folder.path;
        connect(box, &QCheckBox::toggled, this, [this, path](bool on) { toggleFolder(path, on); });
        list->addWidget(box);
        if (folder.custom)
            list->addWidget(label(Core::tr(u"Aggiunta da te"_s), "small"));
    }
    // Expandable keeps this function and calls it with the open state, possibly long after
    // addDataFoldOut has returned. The local values are therefore captured by copy.
    auto header = [this, haveFolders, state](bool open, std::function<void()> toggle) -> QWidget* {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        auto* text = button(Core::tr(u"Dati del telefono (foto, video, documenti…)"_s), "text",
                            haveFolders ? (open ? u"keyboard_arrow_up"_s : u"keyboard_arrow_down"_s) : QString());
        text->setObjectName(u"dataHeader"_s);
        if (haveFolders)
            text->setAccessibleName(open ? Core::tr(u"Nascondi le cartelle"_s) : Core::tr(u"Mostra le cartelle"_s));
        // With no folders there is nothing to unfold, so the button shows no arrow and a click on
        // the text switches the phone data itself, as the box on the right does.
        connect(text, &QPushButton::clicked, w, [this, haveFolders, toggle] {
            if (haveFolders)
                toggle();
            else
                toggleData();
        });
        row->addWidget(text);
        row->addStretch(1);
        auto* check = new QCheckBox;
        check->setObjectName(u"dataCheck"_s);
        check->setTristate(true);
        check->setCheckState(state == DataState::On        ? Qt::Checked
                             : state == DataState::Partial ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
        // The box shows the derived state; a click asks for the change instead of cycling it.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The check box lets mouse events through to this button around it, and the button's click
        // runs toggleData(). The three-state box thus never changes by itself.
        auto* click = new QToolButton;
        click->setProperty("kind", u"icon"_s);
        click->setObjectName(u"dataToggle"_s);
        auto* clickRow = new QHBoxLayout(click);
        clickRow->setContentsMargins(6, 0, 6, 0);
        clickRow->addWidget(check);
        click->setFixedSize(40, 32);
        connect(click, &QToolButton::clicked, this, &ScheduleEditor::toggleData);
        row->addWidget(click);
        return w;
    };
    // A null foldersOpen means the fold-out starts closed and its state isn't kept. Otherwise the
    // bool is read here and written at each toggle, so it has to stay valid as long as this editor
    // lives.
    auto* foldOut = new Expandable(header, body, m_spec.foldersOpen && *m_spec.foldersOpen);
    if (bool* open = m_spec.foldersOpen)
        connect(foldOut, &Expandable::toggled, this, [open](bool now) { *open = now; });
    v->addWidget(foldOut);
}

void ScheduleEditor::addAlert(QVBoxLayout* v)
{
    auto* row = new QHBoxLayout;
    row->addWidget(label(Core::tr(u"Avvisami sul telefono se non c'è un backup da"_s)), 1);
    auto* days = new QComboBox;
    days->setObjectName(u"alertDays"_s);
    // The number of days is stored as the item's data and read back on a choice. The handler
    // therefore doesn't depend on the order of the choices or on the translated text.
    for (int d : ScheduleEdits::alertChoices())
        days->addItem(d == 1 ? Core::tr(u"1 giorno"_s) : Core::tr(u"{a} giorni"_s, d), d);
    // The stored value is first mapped to the one to display. That has to be among the choices,
    // because indexOf would otherwise give -1 and leave the box blank.
    days->setCurrentIndex(
        int(ScheduleEdits::alertChoices().indexOf(ScheduleEdits::shownAlertDays(m_spec.schedule.alertAfterDays))));
    connect(days, &QComboBox::activated, this,
            [this, days](int index) { change(ScheduleChanges{.alertAfterDays = days->itemData(index).toInt()}); });
    row->addWidget(days);
    v->addLayout(row);
}

} // namespace Pc::Ui
