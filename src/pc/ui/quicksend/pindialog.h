#pragma once
// The PIN that a phone (a LocalSend app that protects its receiving with a PIN) asks for
// before it takes files: typed in a small dialog over the window that started the send.
#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;

namespace Pc::Ui {

class PinDialog : public QDialog {
    Q_OBJECT
public:
    // `wrongBefore`: the last PIN given was not accepted, which the dialog says.
    PinDialog(const QString& alias, bool wrongBefore, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field;
};

// The PIN typed, or nothing when the user cancelled (or the window went away).
QCoro::Task<std::optional<QString>> askForPin(QPointer<QWidget> parent, QString alias, bool wrongBefore);

} // namespace Pc::Ui
