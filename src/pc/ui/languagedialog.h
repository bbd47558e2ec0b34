#pragma once
// The language dialog: "Automatica (come il sistema)" and the six offered languages by
// their own names; choosing one saves it and closes the dialog. Deletes itself when closed.
#include <QDialog>

#include <optional>

class QLabel;
class QRadioButton;

namespace Pc::Ui {

class LanguageDialog : public QDialog {
    Q_OBJECT
public:
    explicit LanguageDialog(QWidget* parent = nullptr);
    // Index 0 is automatic, then the offered languages in order.
    QList<QRadioButton*> options() const { return m_options; }

private:
    void choose(const std::optional<QString>& code);
    void retranslate();

    QLabel* m_title;
    QList<QRadioButton*> m_options;
};

} // namespace Pc::Ui
