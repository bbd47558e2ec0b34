#pragma once
// A fold-out: a header built for the current open state with a toggle action, and a body
// shown below it while open, its height change animated over 200 milliseconds. Starts closed.
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace Pc::Ui {

class Expandable : public QWidget {
    Q_OBJECT
public:
    using HeaderBuilder = std::function<QWidget*(bool open, std::function<void()> toggle)>;
    Expandable(HeaderBuilder header, QWidget* body, bool open = false, QWidget* parent = nullptr);
    bool isOpen() const { return m_open; }
    void toggle();

signals:
    void toggled(bool open);

private:
    void buildHeader();

    HeaderBuilder m_header;
    QWidget* m_headerWidget = nullptr;
    QWidget* m_body;
    QVBoxLayout* m_layout;
    bool m_open;
};

} // namespace Pc::Ui
