// Build tool: renders the SVG logo to the PNG sizes of the hicolor icon theme, so that
// menus and docks that do not scale SVG icons show a sharp one.
//   vellmora-iconrender LOGO.svg OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/apps/vellmora.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");  // runs during the build, with no display
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fputs("usage: vellmora-iconrender LOGO.svg OUTDIR SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer logo(args[1]);
    if (!logo.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    for (const QString& text : args.mid(3)) {
        const int size = text.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        logo.render(&painter);
        painter.end();
        const QString folder = args[2] + u"/%1x%1/apps"_s.arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + u"/vellmora.png"_s)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
