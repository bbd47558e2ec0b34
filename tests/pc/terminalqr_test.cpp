#include "pc/terminalqr.h"

#include "tests/support/testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Turns the drawn text back into pixels (two module rows per line) and writes them as a
// plain PBM image, SCALE pixels per module, with dark modules black.
QByteArray pbmFromDrawing(const QString& drawing)
{
    constexpr int SCALE = 6;
    const QStringList lines = drawing.split(u'\n', Qt::SkipEmptyParts);
    QList<QList<bool>> dark;  // module rows
    for (const QString& line : lines) {
        QList<bool> top, bottom;
        for (const QChar c : line) {
            top << (c == u'▄' || c == u' ');
            bottom << (c == u'▀' || c == u' ');
        }
        dark << top << bottom;
    }
    // A wide light border around the code's own quiet zone, as a screen would show it.
    constexpr int BORDER = 4;
    const int width = (int(dark.first().size()) + 2 * BORDER) * SCALE;
    const int height = (int(dark.size()) + 2 * BORDER) * SCALE;
    QByteArray out = "P1\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n';
    for (int py = 0; py < height; ++py) {
        const int my = py / SCALE - BORDER;
        for (int px = 0; px < width; ++px) {
            const int mx = px / SCALE - BORDER;
            const bool isDark = my >= 0 && my < dark.size() && mx >= 0 && mx < dark[my].size() && dark[my][mx];
            out += isDark ? '1' : '0';
        }
        out += '\n';
    }
    return out;
}

} // namespace

TEST(TerminalQr, ARealDecoderReadsTheDrawnLinkBack)
{
    const QString zbar = QStandardPaths::findExecutable(u"zbarimg"_s);
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const QString links[] = {
        u"vellmoraplus://pair?n=PC+di+casa&f=0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF&i=192.168.1.20,10.0.0.5&p=53317&c=00112233aabbccdd"_s,
        u"vellmoraplus://pair?n=%C3%A8&p=1"_s,
    };
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        const QString drawing = Pc::drawTerminalQr(link);
        const QStringList lines = drawing.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines)
            EXPECT_EQ(line.size(), lines.first().size());
        QTemporaryDir dir;
        const QString image = dir.filePath(u"qr.pbm"_s);
        TestSupport::writeFile(image, pbmFromDrawing(drawing));
        QProcess p;
        p.start(zbar, {u"--raw"_s, u"-q"_s, u"-Sdisable"_s, u"-Sqrcode.enable"_s, image});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), link);
    }
}
