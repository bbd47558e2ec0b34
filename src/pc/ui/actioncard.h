#pragma once
// A card with an icon in a tinted square, a bold title, a description and one button at
// the bottom right: outlined for the "Apri"-style cards, filled for the start cards.
// A button without an action is disabled.
#include <QColor>
#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace Pc::Ui {

class ActionCard : public QFrame {
    Q_OBJECT
public:
    struct Spec {
        QString icon;
        QColor colour;
        QString title;
        QString description;
        QString buttonText;
        bool filled = false;
        QString buttonIcon;
        std::function<void()> action; // empty: the button is disabled
    };
    explicit ActionCard(const Spec& spec, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }
    void setDescription(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_description;
    QPushButton* m_button;
};

} // namespace Pc::Ui
