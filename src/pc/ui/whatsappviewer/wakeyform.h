#pragma once
// The card that asks for the 64-digit key: help button, explanation, error line, a
// fixed-width field and "Apri le chat".
#include <QFrame>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Pc::Ui {

class WaKeyForm : public QFrame {
    Q_OBJECT
public:
    static constexpr int MAX_WIDTH = 560;
    explicit WaKeyForm(QWidget* parent = nullptr);

    void setError(const std::optional<QString>& error);
    // The system has no keyring: the form says the key lasts only while the program runs.
    void setKeyStoreMissing(bool missing);
    // As wide as allowed: the explanation wraps over a few lines, not many.
    QSize sizeHint() const override { return {MAX_WIDTH, QFrame::sizeHint().height()}; }
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* openButton() const { return m_open; }

signals:
    void submitted(const QString& text);

private:
    QLabel* m_remembered;
    QLabel* m_notRemembered;
    QLabel* m_error;
    QPlainTextEdit* m_field;
    QPushButton* m_open;
};

} // namespace Pc::Ui
