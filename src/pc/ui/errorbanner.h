#pragma once
// The persistent error banner: the controller's error message on the error colour, with a
// close button ("Nascondi") that clears it.
#include <QFrame>

#include <functional>

class QLabel;

namespace Pc::Ui {

class ErrorBanner : public QFrame {
    Q_OBJECT
public:
    ErrorBanner(const QString& message, std::function<void()> dismiss, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* m_text;
};

} // namespace Pc::Ui
