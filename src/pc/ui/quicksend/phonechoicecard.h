#pragma once
// A phone online that files can go to: its icon, name and address, a green check mark when
// it is the send target. Clicking it chooses it, unless the card is disabled.
#include "core/identity/deviceinfo.h"

#include <QFrame>

namespace Pc::Ui {

class PhoneChoiceCard : public QFrame {
    Q_OBJECT
public:
    PhoneChoiceCard(const Core::Identity::DeviceInfo& phone, bool chosen, QWidget* parent = nullptr);

signals:
    void chosen();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace Pc::Ui
