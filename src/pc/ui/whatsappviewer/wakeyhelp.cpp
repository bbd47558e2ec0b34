#include "pc/ui/whatsappviewer/wakeyhelp.h"

#include "core/translations.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

QWidget* stepLine(int number, const QString& text)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* circle = label(QString::number(number));
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(24, 24);
    circle->setStyleSheet(
        u"background: %1; color: %2; border-radius: 12px; font-weight: 700;"_s.arg(Theme::primary().name(),
                                                                                   Theme::onPrimary().name()));
    row->addWidget(circle, 0, Qt::AlignTop);
    auto* words = label(text);
    words->setWordWrap(true);
    row->addWidget(words, 1, Qt::AlignTop);
    return line;
}

void showWaKeyHelp(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(Core::tr(u"Come creare la chiave di 64 cifre"_s));
    dialog.setMaximumWidth(520);
    dialog.resize(520, 560);
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 22, 24, 8);
    v->setSpacing(12);
    v->addLayout(cardHeading(u"info"_s, Theme::primary(), Core::tr(u"Come creare la chiave di 64 cifre"_s)));

    QVBoxLayout* warningBox = nullptr;
    QFrame* warning = card(&warningBox, "error");
    auto* warningRow = new QHBoxLayout;
    warningRow->setSpacing(10);
    warningRow->addWidget(iconLabel(u"warning"_s, Theme::error(), 24), 0, Qt::AlignTop);
    auto* warningText = label(Core::tr(
        u"Funzione avanzata. Se perdi la chiave non potrai più ripristinare i backup di WhatsApp, nemmeno quello su Google Drive: nessuno può recuperarla, neanche WhatsApp. SALVALA SUBITO in un posto sicuro (stampata o in un gestore di password)."_s));
    warningText->setWordWrap(true);
    warningText->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
    warningRow->addWidget(warningText, 1);
    warningBox->addLayout(warningRow);
    v->addWidget(warning);

    v->addWidget(label(Core::tr(u"Sul telefono, in WhatsApp:"_s)));
    const QString steps[] = {
        Core::tr(u"Tocca ⋮ (in alto a destra) → Impostazioni"_s),
        Core::tr(u"Chat → Backup delle chat"_s),
        Core::tr(u"Backup crittografato end-to-end → Attiva"_s),
        Core::tr(u"Scegli \"Usa una chiave di crittografia di 64 cifre\" (NON la password)"_s),
        Core::tr(u"Annota o salva la chiave che compare, poi conferma"_s),
        Core::tr(u"Torna in \"Backup delle chat\" e tocca \"Esegui backup\""_s),
    };
    int number = 0;
    for (const QString& step : steps)
        v->addWidget(stepLine(++number, step));
    auto* after = label(
        Core::tr(u"Poi qui sul PC: \"Avvia ora il backup di WhatsApp\" e \"Leggi le chat\", inserendo la chiave."_s),
        "small");
    after->setWordWrap(true);
    v->addWidget(after);
    v->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    buttons->addStretch(1);
    auto* ok = button(Core::tr(u"Ho capito"_s), "filled");
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(ok);
    outer->addLayout(buttons);
    dialog.exec();
}

} // namespace Pc::Ui
