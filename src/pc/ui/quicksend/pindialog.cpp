/*
 * Asks for a PIN in a dialog and hands the answer to a waiting coroutine. PinDialog builds the
 * form and accepts only when the field holds more than spaces. askForPin() opens it without
 * blocking, waits until it finishes or is destroyed, and returns what the slot on accepted()
 * stored.
 */
#include "pc/ui/quicksend/pindialog.h"

#include "core/translations.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

PinDialog::PinDialog(const QString& alias, bool wrongBefore, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Core::tr(u"PIN per {a}"_s, alias));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 22, 24, 16);
    v->setSpacing(12);
    v->addWidget(label(Core::tr(u"PIN per {a}"_s, alias), "heading"));
    if (wrongBefore) {
        auto* wrong = label(Core::tr(u"Il PIN non è giusto. Riprova."_s));
        wrong->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
        v->addWidget(wrong);
    }
    auto* text = label(
        Core::tr(u"{a} chiede un PIN per ricevere i file. Lo vedi sullo schermo dell'altro dispositivo."_s, alias));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    v->addWidget(text);
    m_field = new QLineEdit;
    m_field->setObjectName(u"pinField"_s);
    v->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = button(Core::tr(u"Annulla"_s), "text");
    auto* send = button(Core::tr(u"Invia"_s), "filled");
    // Enter in the field presses this button, so it meets the same check for an empty PIN as a
    // click.
    send->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(send);
    v->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send, &QPushButton::clicked, this, [this] {
        if (!m_field->text().trimmed().isEmpty())
            accept();
    });
    setMinimumWidth(420);
}

QCoro::Task<std::optional<QString>> askForPin(QPointer<QWidget> parent, QString alias, bool wrongBefore)
{
    // The window may be gone before the dialog can open; that counts as a cancel.
    if (!parent)
        co_return std::nullopt;
    auto* dialog = new PinDialog(alias, wrongBefore, parent);
    // Stays empty unless accepted() fires, so cancelling and a destroyed dialog both return
    // nothing without a case of their own.
    auto typed = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, typed] { *typed = dialog->field()->text().trimmed(); });
    // Whatever ends the dialog (its buttons, closing it, its window going) ends the wait.
    const QPointer<PinDialog> alive(dialog);
    // Two signals can end the wait, so both start this timer and the coroutine waits for its
    // timeout alone. It then resumes from the event loop, not from inside the dialog's signal or
    // destructor.
    QTimer wake;
    wake.setSingleShot(true);
    // With the timer as context object, both connections end with it, so deleting the dialog later
    // cannot reach a timer that no longer exists.
    QObject::connect(dialog, &QDialog::finished, &wake, [&wake] { wake.start(0); });
    QObject::connect(dialog, &QObject::destroyed, &wake, [&wake] { wake.start(0); });
    dialog->open();
    co_await qCoro(&wake, &QTimer::timeout);
    if (alive)
        alive->deleteLater();
    co_return *typed;
}

} // namespace Pc::Ui
