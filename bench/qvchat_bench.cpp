// Times one protected chat export or open over given media files and prints
// "total_s kdf_s peak_rss_kib" on one line; bench/qvchat_bench.sh compares it with OpenSSL.
//   qvchat_bench export OUT.qvchat PASSWORD MEDIA...
//   qvchat_bench open FILE.qvchat PASSWORD OUTDIR
#include "peakrss.h"
#include "pc/qvchat/qvchatformat.h"
#include "pc/qvchat/qvchatreader.h"
#include "pc/qvchat/qvchatwriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace Pc::Qvchat;

namespace {

// Times one whole export or open under a single clock, then derives the keys once more on their
// own to show how much of that total is key derivation. main stops the clock before it calls
// kdfSeconds, so the extra derivation is not counted in the total. Both modes keep the password in
// the third argument.
double kdfSeconds(const QString& password)
{
    QElapsedTimer t;
    t.start();
    deriveKeys(password.toUtf8(), QByteArray(16, 's'), QVCHAT_ITERATIONS);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: qvchat_bench export OUT PASSWORD MEDIA... | open FILE PASSWORD OUTDIR\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    if (args[1] == QStringLiteral("export")) {
        QList<QvchatMessage> messages;
        QList<QvchatMedia> media;
        for (int i = 4; i < args.size(); ++i) {
            messages.append(
                {i, false, QDateTime::currentDateTime(), QStringLiteral("media"), 1, std::nullopt, std::nullopt});
            media.append({i, args[i], mediaEntryName(static_cast<int>(media.size()), args[i])});
        }
        writeQvchat({1, QStringLiteral("1@s.whatsapp.net"), QStringLiteral("Bench"), std::nullopt, 0, false}, messages,
                    media, {}, args[3], std::nullopt, args[2]);
    } else {
        readQvchat(args[2], args[3], args[4]);
    }
    const double total = t.nsecsElapsed() / 1e9;
    std::printf("%.3f %.3f %ld\n", total, kdfSeconds(args[3]), peakRssKib());
    return 0;
}
