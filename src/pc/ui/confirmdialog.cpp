/*
 * Asks a yes-or-no question and reports the answer as the dialog's accepted or rejected result.
 * The constructor builds empty labels and buttons, and retranslate() fills them by calling the
 * stored text functions, at first and again on each language change.
 */
#include "pc/ui/confirmdialog.h"

#include "core/translations.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

ConfirmDialog::ConfirmDialog(Text title, Text text, Text confirm, QWidget* parent)
    : QDialog(parent), m_titleText(std::move(title)), m_bodyText(std::move(text)), m_confirmText(std::move(confirm))
{
    // accept() and reject() also delete the dialog, so it must be created with new and its pointer
    // dropped once it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 22, 24, 16);
    v->setSpacing(12);
    m_title = label({}, "heading");
    m_text = label({});
    v->addWidget(m_title);
    v->addWidget(m_text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = button({}, "text");
    m_confirm = button({}, "filled");
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    v->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(&Core::Language::instance(), &Core::Language::changed, this, &ConfirmDialog::retranslate);
    setMinimumWidth(420);
    // Needs the labels and buttons above to exist already.
    retranslate();
}

void ConfirmDialog::retranslate()
{
    setWindowTitle(m_titleText());
    m_title->setText(m_titleText());
    m_text->setText(m_bodyText());
    m_cancel->setText(Core::tr(u"Annulla"_s));
    m_confirm->setText(m_confirmText());
}

} // namespace Pc::Ui
