#pragma once
// The connection light: a round lamp (green or red) and one line of text.
#include "pc/screens/hometexts.h"

#include <QWidget>

namespace Pc::Ui {

class ConnectionLightWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionLightWidget(const Screens::ConnectionLight& light, QWidget* parent = nullptr);
    bool isGreen() const { return m_green; }

private:
    bool m_green;
};

} // namespace Pc::Ui
