/*
 * Asks for a typed word before a deletion can be confirmed, and reports the answer only as the
 * dialog's accepted or rejected result; nothing is deleted here. The constructor builds the
 * widgets with empty texts and retranslate fills them, at the start and again after each language
 * change.
 */
#include "pc/ui/deletebackupdialog.h"

#include "core/translations.h"
#include "pc/screens/whatsappversionlist.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

DeleteBackupDialog::DeleteBackupDialog(QString versionLabel, QWidget* parent)
    : QDialog(parent), m_versionLabel(std::move(versionLabel))
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 24, 24, 20);
    v->setSpacing(12);
    v->addWidget(iconLabel(u"delete"_s, Theme::error(), 32), 0, Qt::AlignHCenter);
    m_title = label({}, "heading");
    m_title->setAlignment(Qt::AlignHCenter);
    v->addWidget(m_title);
    m_text = label({});
    v->addWidget(m_text);
    m_prompt = label({});
    v->addWidget(m_prompt);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(Screens::WhatsAppVersionList::CONFIRM_WORD);
    v->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = button({}, "text");
    m_delete = button({}, "danger");
    // An untouched field emits no textChanged, so the initial state has to be set by hand; from
    // then on each edit decides it afresh, in both directions.
    m_delete->setEnabled(false);
    row->addWidget(m_cancel);
    row->addWidget(m_delete);
    v->addLayout(row);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_delete->setEnabled(Screens::WhatsAppVersionList::confirmed(t)); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    connect(&Core::Language::instance(), &Core::Language::changed, this, &DeleteBackupDialog::retranslate);
    // Has to follow the creation of every label and button, because it writes through those member
    // pointers.
    retranslate();
    setMinimumWidth(440);
    m_field->setFocus();
}

void DeleteBackupDialog::retranslate()
{
    setWindowTitle(Core::tr(u"Elimina"_s));
    // The label is kept as a member because the whole sentence is built again in each language.
    m_title->setText(Core::tr(u"Eliminare il backup di WhatsApp di {a}?"_s, m_versionLabel));
    m_text->setText(
        Core::tr(u"Processo non reversibile: questo backup verrà cancellato dal PC e non si potrà più recuperare."_s));
    m_prompt->setText(Core::tr(u"Per confermare scrivi ELIMINA in maiuscolo:"_s));
    m_cancel->setText(Core::tr(u"Annulla"_s));
    m_delete->setText(Core::tr(u"Elimina"_s));
}

} // namespace Pc::Ui
