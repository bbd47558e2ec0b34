#include "pc/ui/whatsappviewer/wakeyform.h"

#include "core/translations.h"
#include "pc/ui/icons.h"
#include "pc/ui/theme.h"
#include "pc/ui/whatsappviewer/wakeyhelp.h"
#include "pc/ui/widgets.h"
#include "platform/os/systemname.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

WaKeyForm::WaKeyForm(QWidget* parent) : QFrame(parent)
{
    setMaximumWidth(MAX_WIDTH);
    QVBoxLayout* v = dressAsCard(this);
    v->setSpacing(12);
    auto* heading = cardHeading(u"key"_s, Theme::whatsApp(), Core::tr(u"Inserisci la chiave di 64 cifre"_s));
    auto* help = new QToolButton;
    help->setProperty("kind", u"icon"_s);
    help->setIcon(Icons::icon(u"info"_s, Theme::primary(), 22));
    help->setToolTip(Core::tr(u"Come creare la chiave"_s));
    connect(help, &QToolButton::clicked, this, [this] { showWaKeyHelp(this); });
    heading->addWidget(help);
    v->addLayout(heading);
    m_remembered = label(
        Platform::runsOnWindows()
            ? Core::tr(
                u"È la chiave che WhatsApp ti ha mostrato quando hai attivato il backup crittografato end-to-end. Puoi scriverla con o senza spazi. Viene ricordata su questo PC, protetta da Windows."_s)
            : Core::tr(
                u"È la chiave che WhatsApp ti ha mostrato quando hai attivato il backup crittografato end-to-end. Puoi scriverla con o senza spazi. Viene ricordata su questo PC, nel portachiavi protetto del sistema."_s));
    m_remembered->setWordWrap(true);
    v->addWidget(m_remembered);
    m_notRemembered = label(Core::tr(
        u"È la chiave che WhatsApp ti ha mostrato quando hai attivato il backup crittografato end-to-end. Puoi scriverla con o senza spazi. Su questo PC non c'è un portachiavi del sistema (servizio dei segreti): la chiave resta in memoria finché Vellmora+ è aperto e non verrà ricordata dopo la chiusura."_s));
    m_notRemembered->setWordWrap(true);
    m_notRemembered->hide();
    v->addWidget(m_notRemembered);
    m_error = label({});
    m_error->setWordWrap(true);
    m_error->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
    m_error->hide();
    v->addWidget(m_error);
    m_field = new QPlainTextEdit;
    QFont mono(u"Consolas"_s, 16);
    mono.setStyleHint(QFont::Monospace);
    if (!QFontDatabase::hasFamily(mono.family())) {
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSize(16);
    }
    m_field->setFont(mono);
    m_field->setPlaceholderText(u"0123 4567 89ab …"_s);
    m_field->setTabChangesFocus(true);
    const int line = QFontMetrics(mono).lineSpacing();
    m_field->setMinimumHeight(2 * line + 16);
    m_field->setMaximumHeight(3 * line + 16);
    v->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_open = button(Core::tr(u"Apri le chat"_s), "filled");
    connect(m_open, &QPushButton::clicked, this, [this] { emit submitted(m_field->toPlainText()); });
    row->addWidget(m_open);
    v->addLayout(row);
}

void WaKeyForm::setKeyStoreMissing(bool missing)
{
    m_remembered->setVisible(!missing);
    m_notRemembered->setVisible(missing);
}

void WaKeyForm::setError(const std::optional<QString>& error)
{
    // No value both empties and hides the line. A present but empty string would still show it.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

} // namespace Pc::Ui
