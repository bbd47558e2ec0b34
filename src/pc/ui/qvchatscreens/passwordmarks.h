#pragma once
// Under a password field: the four requirement marks, the strength bar with its word and
// the reason a password is refused.
#include "pc/qvchat/passwordstrength.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace Pc::Ui {

class PasswordMarks : public QWidget {
    Q_OBJECT
public:
    explicit PasswordMarks(QWidget* parent = nullptr);
    // Shows the marks of this password; the bar and the reason only when it is not empty.
    void showFor(const QString& password);

private:
    struct Mark {
        QLabel* icon;
        QLabel* text;
    };
    Mark m_marks[4];
    QWidget* m_strengthRow = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_word = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace Pc::Ui
