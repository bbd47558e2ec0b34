#pragma once
// Confirms the deletion of one WhatsApp backup version: "Elimina" is enabled only while
// the field holds exactly "ELIMINA". Relabels itself when the language changes.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Pc::Ui {

class DeleteBackupDialog : public QDialog {
    Q_OBJECT
public:
    DeleteBackupDialog(QString versionLabel, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    void retranslate();

    QString m_versionLabel;
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_prompt;
    QLineEdit* m_field;
    QPushButton* m_cancel;
    QPushButton* m_delete;
};

} // namespace Pc::Ui
