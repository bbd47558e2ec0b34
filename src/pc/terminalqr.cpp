#include "pc/terminalqr.h"

#include <qrcodegen/qrcodegen.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace Pc {

namespace {

// Runs at least this long of the alphanumeric set (upper-case hex, digits, dots) cost less
// as their own segment than the switch between segments costs.
constexpr qsizetype ALPHANUMERIC_RUN = 16;

bool alphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || std::strchr(" $%*+-./:", c) != nullptr;
}

// The text as byte segments, with its long alphanumeric runs (a fingerprint in upper-case
// hexadecimal) as alphanumeric segments: 5.5 bits a character instead of 8.
std::vector<qrcodegen::QrSegment> segmentsOf(const QByteArray& utf8)
{
    std::vector<qrcodegen::QrSegment> segments;
    qsizetype start = 0;
    const auto addBytes = [&](qsizetype end) {
        if (end > start)
            segments.push_back(
                qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(utf8.begin() + start, utf8.begin() + end)));
    };
    for (qsizetype i = 0; i < utf8.size();) {
        qsizetype run = i;
        while (run < utf8.size() && utf8[run] != 0 && alphanumeric(utf8[run]))
            ++run;
        if (run - i >= ALPHANUMERIC_RUN) {
            addBytes(i);
            segments.push_back(qrcodegen::QrSegment::makeAlphanumeric(utf8.mid(i, run - i).constData()));
            start = run;
        }
        i = run > i ? run : i + 1;
    }
    addBytes(utf8.size());
    return segments;
}

} // namespace

QString drawTerminalQr(const QString& text)
{
    // The lowest error correction that the smallest version allows, raised where it fits
    // (boostEcl): a code read off a screen needs little, and a small code fits a terminal.
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeSegments(segmentsOf(text.toUtf8()),
                                                                   qrcodegen::QrCode::Ecc::LOW);
    const int size = qr.getSize();
    const auto light = [&](int x, int y) { return x < 0 || y < 0 || x >= size || y >= size || !qr.getModule(x, y); };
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
