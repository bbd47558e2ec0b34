/*
 * Draws pairing links as QR codes made of text and checks them in two ways: an external decoder
 * must read the same link back, and the drawing must fit a terminal of 80 by 24. Without zbarimg
 * the first test is skipped, while the second still checks the size.
 */
#include "pc/terminalqr.h"

#include "tests/pc/qrdecode.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TerminalQr, ARealDecoderReadsTheDrawnLinkBack)
{
    if (!QrDecode::decoderAvailable())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    // The percent escapes must come back unchanged, not decoded.
    const QString links[] = {
        u"vellmoraplus://pair?n=PC+di+casa&f=0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF&i=192.168.1.20,10.0.0.5&p=53317&c=00112233aabbccdd"_s,
        u"vellmoraplus://pair?n=%C3%A8&p=1"_s,
    };
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        const QString drawing = Pc::drawTerminalQr(link);
        const QStringList lines = drawing.split(u'\n', Qt::SkipEmptyParts);
        // A line of another length would shift its modules against the rest.
        for (const QString& line : lines)
            EXPECT_EQ(line.size(), lines.first().size());
        EXPECT_EQ(QrDecode::decodeDrawing(drawing), link);
    }
}

TEST(TerminalQr, APairingLinkWithOneAddressFitsAnEightyByTwentyFourTerminal)
{
    const QString link =
        u"vellmoraplus://pair?n=PC+di+casa&f=0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF&i=192.168.1.20&p=53317&c=00112233aabbccdd"_s;
    // Dropping empty parts keeps a closing newline from counting as another line.
    const QStringList lines = Pc::drawTerminalQr(link).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_LE(lines.size(), 24);
    EXPECT_LE(lines.first().size(), 80);
    // The quiet zone: the first line and the first column are light (drawn as full blocks).
    EXPECT_EQ(lines.first(), QString(lines.first().size(), u'█'));
    if (QrDecode::decoderAvailable()) {
        EXPECT_EQ(QrDecode::decodeDrawing(Pc::drawTerminalQr(link)), link);
    }
}
