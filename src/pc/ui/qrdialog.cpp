/*
 * Wraps the pairing card in a dialog with a close button and renews the texts when the language
 * changes.
 */
#include "pc/ui/qrdialog.h"

#include "core/translations.h"
#include "pc/ui/pairqrcard.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

QrDialog::QrDialog(QString pairLink, QWidget* parent) : QDialog(parent), m_link(std::move(pairLink))
{
    // Qt deletes the dialog on closing, so it must be created with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Vellmora+"_s);
    setFixedWidth(640);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 12);
    m_card = new PairQrCard(m_link);
    v->addWidget(m_card);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_close = button(Core::tr(u"Chiudi"_s), "text");
    row->addWidget(m_close);
    v->addLayout(row);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&Core::Language::instance(), &Core::Language::changed, this, [this] {
        // Setting the mode the card already has relabels it without changing what it shows.
        m_card->setMode(m_card->mode());
        m_close->setText(Core::tr(u"Chiudi"_s));
    });
}

} // namespace Pc::Ui
