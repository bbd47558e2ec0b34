/*
 * Rebuilds the module grid of a drawn QR code from its half-block characters, writes it as an
 * image into a temporary folder and has zbarimg read it. Call decoderAvailable first, because
 * decodeDrawing gives the same nullopt for a missing program as for an unreadable code.
 */
#include "tests/pc/qrdecode.h"

#include "tests/support/testsupport.h"

#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace QrDecode {
namespace {

// Two module rows per text line; dark modules are the blanks and the missing half-blocks.
// Written as a plain PBM image, SCALE pixels per module, inside a wide light border.
QByteArray pbmFromDrawing(const QString& drawing)
{
    constexpr int SCALE = 6;
    constexpr int BORDER = 4;
    QList<QList<bool>> dark;
    for (const QString& line : drawing.split(u'\n', Qt::SkipEmptyParts)) {
        QList<bool> top, bottom;
        for (const QChar c : line) {
            // For '▄' the upper module is dark and the lower one light; a full block is light in
            // both.
            top << (c == u'▄' || c == u' ');
            bottom << (c == u'▀' || c == u' ');
        }
        dark << top << bottom;
    }
    if (dark.isEmpty())
        return {};
    const int width = (int(dark.first().size()) + 2 * BORDER) * SCALE;
    const int height = (int(dark.size()) + 2 * BORDER) * SCALE;
    QByteArray out = "P1\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n';
    for (int py = 0; py < height; ++py) {
        // Pixels 0 to 23 give modules -4 to -1, which is the border, and pixel 24 gives module 0.
        // The bounds checks below make the border light, as well as the end of a row shorter than
        // the first.
        const int my = py / SCALE - BORDER;
        for (int px = 0; px < width; ++px) {
            const int mx = px / SCALE - BORDER;
            out += my >= 0 && my < dark.size() && mx >= 0 && mx < dark[my].size() && dark[my][mx] ? '1' : '0';
        }
        out += '\n';
    }
    return out;
}

} // namespace

bool decoderAvailable()
{
    return !QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty();
}

std::optional<QString> decodeDrawing(const QString& drawing)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(u"qr.pbm"_s);
    TestSupport::writeFile(image, pbmFromDrawing(drawing));
    QProcess p;
    // The order of the -S options matters: all symbologies are switched off, then QR alone is
    // switched on again.
    p.start(QStandardPaths::findExecutable(u"zbarimg"_s),
            {u"--raw"_s, u"-q"_s, u"-Sdisable"_s, u"-Sqrcode.enable"_s, image});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace QrDecode
