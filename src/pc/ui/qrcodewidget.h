#pragma once
// A QR code of a text, drawn black on a white square with a quiet margin.
#include <QWidget>

namespace Pc::Ui {

class QrCodeWidget : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeWidget(const QString& text, int side = 220, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    std::vector<std::vector<bool>> m_modules;
};

} // namespace Pc::Ui
