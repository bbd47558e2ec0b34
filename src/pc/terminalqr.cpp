/*
 * Encodes the text with medium error correction and prints two module rows as one line of
 * characters.
 */
#include "pc/terminalqr.h"

#include <qrcodegen/qrcodegen.hpp>

using namespace Qt::StringLiterals;

namespace Pc {

QString drawTerminalQr(const QString& text)
{
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int size = qr.getSize();
    // Everything outside the code counts as light, which gives the margin and completes the last
    // line: with size 21, y ends at 22 and y + 1 reads 23.
    const auto light = [&](int x, int y) {
        return x < 0 || y < 0 || x >= size || y >= size || !qr.getModule(x, y);
    };
    QString out;
    for (int y = -TERMINAL_QR_MARGIN; y < size + TERMINAL_QR_MARGIN; y += 2) {
        for (int x = -TERMINAL_QR_MARGIN; x < size + TERMINAL_QR_MARGIN; ++x) {
            const bool top = light(x, y);
            const bool bottom = light(x, y + 1);
            out += top && bottom ? u'█' : top ? u'▀' : bottom ? u'▄' : u' ';
        }
        out += u'\n';
    }
    return out;
}

} // namespace Pc
