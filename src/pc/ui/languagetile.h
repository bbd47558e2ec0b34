#pragma once
// The language entry of the settings page: icon, "Lingua", the current choice on the
// second line and a "next" arrow; a click opens the language dialog.
#include <QPushButton>

class QLabel;

namespace Pc::Ui {

class LanguageTile : public QPushButton {
    Q_OBJECT
public:
    explicit LanguageTile(QWidget* parent = nullptr);
    QString subtitle() const;

private:
    QLabel* m_subtitle;
};

} // namespace Pc::Ui
