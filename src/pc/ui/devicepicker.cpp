/*
 * Builds a labelled drop-down of phones and passes the id of the one the user picks to a callback.
 * The constructor does all the work, so a changed list of phones needs a new widget.
 */
#include "pc/ui/devicepicker.h"

#include "pc/ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace Pc::Ui {

DevicePicker::DevicePicker(const QString& text, const QList<Entry>& entries, const std::optional<QString>& selected,
                           std::function<void(const QString&)> choose, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (entries.size() < 2) {
        hide();
        setFixedHeight(0);
        // m_combo stays null here, so callers of combo() must allow for that.
        return;
    }
    row->addWidget(label(text));
    m_combo = new QComboBox;
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(12);
    // Stays 0, the first phone, when nothing is selected or the selected id is not in the list.
    int current = 0;
    for (int i = 0; i < entries.size(); ++i) {
        m_combo->addItem(entries[i].name, entries[i].id);
        if (selected && entries[i].id == *selected)
            current = i;
    }
    m_combo->setCurrentIndex(current);
    // activated fires only on the user's choice, so setting the index from code does not call
    // choose.
    connect(m_combo, &QComboBox::activated, this,
            [this, choose = std::move(choose)](int index) { choose(m_combo->itemData(index).toString()); });
    row->addWidget(m_combo, 1);
}

} // namespace Pc::Ui
