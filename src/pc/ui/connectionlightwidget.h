#pragma once
// The connection light: a round lamp (green or red) and one line of text; setLight shows a
// new state in place.
#include "pc/screens/hometexts.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace Pc::Ui {

class ConnectionLightWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionLightWidget(QWidget* parent = nullptr);
    explicit ConnectionLightWidget(const Screens::ConnectionLight& light, QWidget* parent = nullptr);
    void setLight(const Screens::ConnectionLight& light);
    bool isGreen() const { return m_green.value_or(false); }
    QString text() const;

private:
    QLabel* m_lamp;
    QLabel* m_text;
    std::optional<bool> m_green;
};

} // namespace Pc::Ui
