/*
 * Encodes the text once in the constructor and keeps the modules as a grid, so that painting only
 * scales and draws them.
 */
#include "pc/ui/qrcodewidget.h"

#include <QPainter>
#include <qrcodegen/qrcodegen.hpp>

namespace Pc::Ui {
namespace {
constexpr int QUIET_MODULES = 3;
}

QrCodeWidget::QrCodeWidget(const QString& text, int side, QWidget* parent) : QWidget(parent), m_text(text)
{
    const auto qr = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    m_modules.assign(size_t(qr.getSize()), std::vector<bool>(size_t(qr.getSize())));
    for (int y = 0; y < qr.getSize(); ++y)
        for (int x = 0; x < qr.getSize(); ++x)
            m_modules[size_t(y)][size_t(x)] = qr.getModule(x, y);
    setFixedSize(side, side);
}

void QrCodeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = int(m_modules.size());
    // The margin counts on both sides: 25 modules in a 220 wide widget give 220 / (25 + 6), about
    // 7.1 pixels each.
    const double module = double(width()) / (n + 2 * QUIET_MODULES);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Each square is drawn half a pixel larger, which covers the hairline gaps that fractional
    // module sizes would leave.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (m_modules[size_t(y)][size_t(x)])
                p.drawRect(
                    QRectF((x + QUIET_MODULES) * module, (y + QUIET_MODULES) * module, module + 0.5, module + 0.5));
}

} // namespace Pc::Ui
