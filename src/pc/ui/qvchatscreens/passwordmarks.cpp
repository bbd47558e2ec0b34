/*
 * Draws the feedback under a password field from one result of Qvchat::checkPassword. The
 * constructor builds all the widgets with empty texts and ends with showFor, which fills them in;
 * every later call to showFor repaints the same widgets. Only the current password decides what is
 * shown, so calls may come in any order.
 */
#include "pc/ui/qvchatscreens/passwordmarks.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

namespace {

constexpr int MARK_ICON = 18;

// Both level helpers treat 2 and 1 as named cases and any other level as the weakest, so colour
// and word agree for the same level.
QColor levelColour(int level)
{
    switch (level) {
    case 2: return Theme::green();
    case 1: return QColor(0xEF, 0x6C, 0x00);
    default: return Theme::red();
    }
}

QString levelWord(int level)
{
    switch (level) {
    case 2: return Core::tr(u"Forte"_s);
    case 1: return Core::tr(u"Media"_s);
    default: return Core::tr(u"Debole"_s);
    }
}

} // namespace

PasswordMarks::PasswordMarks(QWidget* parent) : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    for (int i = 0; i < 4; ++i) {
        // The marks fill a 2 by 2 block in which each mark takes two grid columns, icon then text.
        // For i = 3 the row is 1 and the icon column 2, so its text lands in column 3. Only the
        // text columns 1 and 3 stretch.
        auto* icon = new QLabel;
        icon->setFixedSize(MARK_ICON, MARK_ICON);
        auto* text = label({}, "small");
        text->setWordWrap(false);
        const int row = i / 2;
        const int col = (i % 2) * 2;
        grid->addWidget(icon, row, col);
        grid->addWidget(text, row, col + 1);
        m_marks[i] = {icon, text};
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    v->addLayout(grid);

    m_strengthRow = new QWidget;
    auto* row = new QHBoxLayout(m_strengthRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_bar = new QProgressBar;
    m_bar->setObjectName(u"strengthBar"_s);
    m_bar->setRange(0, 3);
    m_bar->setTextVisible(false);
    m_word = label({}, "percent");
    m_word->setObjectName(u"strengthWord"_s);
    m_word->setWordWrap(false);
    row->addWidget(m_bar, 1);
    row->addWidget(m_word);
    v->addWidget(m_strengthRow);
    m_message = label({});
    m_message->setObjectName(u"passwordMessage"_s);
    m_message->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
    v->addWidget(m_message);
    // Must come last: showFor uses the marks, the bar, the word and the message without checking
    // them for null.
    showFor(QString());
}

void PasswordMarks::showFor(const QString& password)
{
    const Qvchat::PasswordStrength s = Qvchat::checkPassword(password);
    // The order here fixes which grid cell shows which requirement.
    const std::pair<bool, QString> marks[4] = {{s.isLong, Core::tr(u"Almeno 10 caratteri"_s)},
                                               {s.letter, Core::tr(u"Una lettera"_s)},
                                               {s.digit, Core::tr(u"Un numero"_s)},
                                               {s.symbol, Core::tr(u"Un simbolo (es. ! ? # @)"_s)}};
    for (int i = 0; i < 4; ++i) {
        const auto& [met, text] = marks[i];
        m_marks[i].icon->setPixmap(met ? Icons::pixmap(u"check_circle"_s, MARK_ICON, Theme::green())
                                       : Icons::pixmap(u"radio_button_unchecked"_s, MARK_ICON, Theme::outline()));
        // Keeps the state readable from the widget, where otherwise only the picture would tell
        // it.
        m_marks[i].icon->setProperty("met", met);
        m_marks[i].text->setText(text);
    }
    const bool typed = !password.isEmpty();
    m_strengthRow->setVisible(typed);
    const QColor colour = levelColour(s.level);
    // One step above the level, so that the weakest still shows some colour: levels 0, 1 and 2
    // fill one, two and three thirds of the bar.
    m_bar->setValue(s.level + 1);
    m_bar->setStyleSheet(u"QProgressBar::chunk { background: %1; }"_s.arg(colour.name()));
    m_word->setText(levelWord(s.level));
    m_word->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    m_message->setText(s.message.value_or(QString()));
    m_message->setVisible(typed && s.message.has_value());
}

} // namespace Pc::Ui
