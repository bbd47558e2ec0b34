#pragma once
// The pairing card: a QR code with instructions, in two modes kept while the card lives:
// pairing (the pairing link) and download (the phone application's download page).
#include <QFrame>

class QVBoxLayout;

namespace Pc::Ui {

class PairQrCard : public QFrame {
    Q_OBJECT
public:
    enum class Mode { Pairing, Download };
    PairQrCard(QString pairLink, QWidget* parent = nullptr);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // A new pairing code: the QR code follows, the mode stays.
    void setPairLink(const QString& pairLink);
    QString shownLink() const;

private:
    void build();

    QString m_pairLink;
    Mode m_mode = Mode::Pairing;
    QVBoxLayout* m_layout;
};

} // namespace Pc::Ui
