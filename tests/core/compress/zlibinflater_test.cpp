/*
 * Checks that ZlibInflater restores the original bytes however the stream is cut, notices the
 * stream's end and throws on other data. Output comes through the callback given to the
 * constructor. The test streams are made by zlib itself.
 */
#include "core/compress/zlibinflater.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {
QByteArray compressed(const QByteArray& data)
{
    // This is the worst-case size; compress() then overwrites it with the real length, to which
    // the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             static_cast<uLong>(data.size()));
    out.resize(static_cast<qsizetype>(size));
    return out;
}
} // namespace

TEST(ZlibInflater, InflatesInAnyPiecesAndKnowsWhenTheStreamEnded)
{
    QByteArray data;
    // The fixed seed repeats the same data in each run. About a third is random bytes, so the
    // stream stays far longer than one 4093-byte piece.
    QRandomGenerator rng(7);
    for (int i = 0; i < 300000; ++i)
        data.append(static_cast<char>(rng.bounded(0, 3) == 0 ? rng.bounded(256) : 'a' + i % 5));
    const QByteArray stream = compressed(data);
    for (const qsizetype piece : {qsizetype(1), qsizetype(4093), stream.size()}) {
        SCOPED_TRACE(piece);
        QByteArray out;
        Core::ZlibInflater inflater([&out](const char* d, std::size_t n) { out.append(d, static_cast<qsizetype>(n)); });
        const QByteArray withTrailer = stream + QByteArray(32, '\x77'); // bytes after the end are ignored
        for (qsizetype at = 0; at < withTrailer.size(); at += piece) {
            // Asked before each feed: the end must be known as soon as the last stream byte has
            // gone in, even when trailer bytes came in the same piece.
            EXPECT_EQ(inflater.finished(), at >= stream.size());
            inflater.feed(withTrailer.constData() + at,
                          static_cast<std::size_t>(std::min(piece, withTrailer.size() - at)));
        }
        EXPECT_TRUE(inflater.finished());
        EXPECT_TRUE(out == data);
    }
}

TEST(ZlibInflater, RejectsDataThatIsNotAZlibStream)
{
    Core::ZlibInflater inflater([](const char*, std::size_t) {});
    // The first two bytes read as 4883, which is not a multiple of 31 as a zlib header must be.
    const QByteArray garbage(64, '\x13');
    EXPECT_THROW(inflater.feed(garbage.constData(), static_cast<std::size_t>(garbage.size())), Core::ZlibDataError);
}
