#pragma once
// One file received from the phone: a 132 × 132 rounded preview (the picture itself for
// images, else an icon of the file's kind), the name cut with an ellipsis, and a tooltip.
// A click opens the file with its usual program.
#include "core/transfer/backupactivity.h"

#include <QFrame>

namespace Pc::Ui {

class ReceivedTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int SIZE = 132;
    explicit ReceivedTile(const Core::Transfer::ReceivedFile& file, QWidget* parent = nullptr);
    // The icon shown instead of a picture, or empty when the picture is shown.
    QString iconName() const { return m_iconName; }

signals:
    void opened(const QString& path);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_path;
    QString m_iconName;
};

} // namespace Pc::Ui
