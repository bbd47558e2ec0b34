#pragma once
// The pairing card in a dialog 640 wide with "Chiudi"; relabels itself on a language
// change (the card keeps its mode). Deletes itself when closed.
#include <QDialog>

class QPushButton;

namespace Pc::Ui {

class PairQrCard;

class QrDialog : public QDialog {
    Q_OBJECT
public:
    explicit QrDialog(QString pairLink, QWidget* parent = nullptr);

private:
    QString m_link;
    PairQrCard* m_card;
    QPushButton* m_close;
};

} // namespace Pc::Ui
