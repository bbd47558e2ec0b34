/*
 * Draws a card with a QR code beside the steps to follow, either for pairing the phone or for
 * downloading the application. The mode and the pairing link are the whole state: each setter
 * stores its value and has build() recreate the contents. The button under the row switches to the
 * other mode, so the two sets of instructions lead to each other.
 */
#include "pc/ui/pairqrcard.h"

#include "core/translations.h"
#include "pc/ui/buildsettings.h"
#include "pc/ui/qrcodewidget.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

PairQrCard::PairQrCard(QString pairLink, QWidget* parent) : QFrame(parent), m_pairLink(std::move(pairLink))
{
    setProperty("card", true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 24, 24, 24);
    build();
}

void PairQrCard::setMode(Mode mode)
{
    m_mode = mode;
    build();
}

void PairQrCard::setPairLink(const QString& pairLink)
{
    // An unchanged link returns early and spares rebuilding the card under the user's pointer. A
    // new link is stored in download mode too, and appears on the return to pairing.
    if (pairLink == m_pairLink)
        return;
    m_pairLink = pairLink;
    build();
}

QString PairQrCard::shownLink() const
{
    return m_mode == Mode::Pairing ? m_pairLink : downloadPageUrl();
}

void PairQrCard::build()
{
    // The old contents must go first, or the new row would be added beneath them. They include the
    // button whose click may have led here through setMode(), so it has to stay alive until its
    // handler returns.
    clearLayout(m_layout);
    setProperty("tint", m_mode == Mode::Pairing ? u"primary"_s : u"green"_s);
    // A style sheet does not re-evaluate a rule when a dynamic property changes; unpolishing and
    // polishing applies the new tint.
    style()->unpolish(this);
    style()->polish(this);

    auto* row = new QHBoxLayout;
    row->setSpacing(28);
    auto* qrFrame = new QWidget;
    // The white frame and its 10 pixel margin give the code a light border whatever the card's
    // tint, which scanners need to find its edges.
    qrFrame->setStyleSheet(u"background: white; border-radius: 12px;"_s);
    auto* qrBox = new QVBoxLayout(qrFrame);
    qrBox->setContentsMargins(10, 10, 10, 10);
    qrBox->addWidget(new QrCodeWidget(shownLink(), 220));
    row->addWidget(qrFrame, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(10);
    auto* column = new QWidget;
    column->setMaximumWidth(300);
    column->setLayout(text);
    // Both branches set it, so the addWidget() at the end gets a button in either mode.
    QPushButton* action = nullptr;
    if (m_mode == Mode::Pairing) {
        text->addWidget(label(Core::tr(u"Abbina il telefono"_s), "heading"));
        text->addWidget(label(Core::tr(u"1. Installa e apri Vellmora+ sul telefono."_s)));
        text->addWidget(label(Core::tr(
            u"2. Tocca \"Scansiona QR\" e inquadra questo codice. Oppure inquadralo con la fotocamera del telefono e tocca il link che compare."_s)));
        text->addWidget(label(Core::tr(u"3. Fatto: il backup parte da solo ogni giorno."_s)));
        text->addWidget(label(Core::tr(u"Telefono e PC devono essere collegati allo stesso Wi-Fi."_s), "small"));
        // Below the row: the button's text is wider than the text column.
        action = button(Core::tr(u"Non hai ancora l'app sul telefono? Scaricala"_s), "outlined", u"android"_s);
        connect(action, &QPushButton::clicked, this, [this] { setMode(Mode::Download); });
    } else {
        auto* head = new QHBoxLayout;
        head->addWidget(iconLabel(u"android"_s, Theme::green(), 28));
        head->addWidget(label(Core::tr(u"Scarica l'app sul telefono"_s), "heading"), 1);
        text->addLayout(head);
        text->addWidget(label(Core::tr(
            u"1. Inquadra questo QR con la fotocamera del telefono Android e tocca il link: parte il download."_s)));
        text->addWidget(label(Core::tr(
            u"2. Apri il file scaricato e tocca \"Installa\" (se il telefono lo chiede, consenti l'installazione da questa fonte)."_s)));
        text->addWidget(label(Core::tr(u"3. Poi torna qui per il QR dell'abbinamento."_s)));
        action = button(Core::tr(u"Ho installato l'app: mostra il QR per abbinare"_s), "filled", u"qr_code_2"_s);
        connect(action, &QPushButton::clicked, this, [this] { setMode(Mode::Pairing); });
    }
    text->addStretch(1);
    row->addWidget(column, 1);
    m_layout->addLayout(row);
    m_layout->addSpacing(8);
    m_layout->addWidget(action, 0, Qt::AlignRight);
}

} // namespace Pc::Ui
