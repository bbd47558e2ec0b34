/*
 * Builds a dialog around one time field and hands the choice back through a signal, so the caller
 * connects to timeChosen instead of waiting for a result.
 */
#include "pc/ui/timepickerdialog.h"

#include "core/translations.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

TimePickerDialog::TimePickerDialog(const QString& title, int hour, int minute, QWidget* parent) : QDialog(parent)
{
    // The dialog deletes itself on closing: create it with new and do not use the pointer
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 16);
    v->addWidget(label(title, "heading"));
    m_edit = new QTimeEdit(QTime(hour, minute));
    m_edit->setDisplayFormat(u"HH:mm"_s);
    QFont f = m_edit->font();
    f.setPointSize(20);
    m_edit->setFont(f);
    v->addWidget(m_edit);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = button(Core::tr(u"Annulla"_s), "text");
    auto* ok = button(Core::tr(u"OK"_s), "filled");
    row->addWidget(cancel);
    row->addWidget(ok);
    v->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Emitted before accept(), while the dialog is still open and its editor can be read.
        emit timeChosen(m_edit->time().hour(), m_edit->time().minute());
        accept();
    });
}

} // namespace Pc::Ui
