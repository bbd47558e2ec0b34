#pragma once
// A question with "Annulla" and a filled confirming button; texts are given as functions
// so that the dialog relabels itself when the language changes. Closing it otherwise
// counts as "Annulla". Deletes itself when closed.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace Pc::Ui {

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    using Text = std::function<QString()>;
    ConfirmDialog(Text title, Text text, Text confirm, QWidget* parent = nullptr);

private:
    void retranslate();

    Text m_titleText, m_bodyText, m_confirmText;
    QLabel* m_title;
    QLabel* m_text;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

} // namespace Pc::Ui
