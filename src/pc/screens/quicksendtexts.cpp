/*
 * Turns the facts of a send or a received item into what the quick-send section shows: names,
 * fractions, translated lines and icons. Apart from sendableItems and startingFraction, which look
 * at the disk, the functions work from their arguments and the current language. They remember
 * nothing between calls, so the caller holds the fraction last shown and passes it to
 * progressWorthShowing.
 */
#include "pc/screens/quicksendtexts.h"

#include "core/format.h"
#include "core/translations.h"

#include <QFileInfo>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace Pc::Screens {

QList<Core::Transfer::SendItem> sendableItems(const QStringList& paths)
{
    QList<Core::Transfer::SendItem> items;
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile())
            items.append(Core::Transfer::SendItem::fromPath(path));
    }
    return items;
}

QString sendLabel(const QList<Core::Transfer::SendItem>& items)
{
    if (items.size() == 1)
        return u'"' + items.first().name + u'"';
    return QString::number(items.size()) + u" file"_s;
}

double sendFraction(qint64 sent, qint64 total)
{
    // A total of 0 would divide by zero; such a send counts as complete.
    return total <= 0 ? 1.0 : double(sent) / double(total);
}

double startingFraction(const QList<Core::Transfer::SendItem>& items)
{
    qint64 total = 0;
    for (const auto& item : items)
        total += QFileInfo(item.path).size();
    return sendFraction(0, total);
}

bool progressWorthShowing(std::optional<double> shown, double fraction)
{
    // With 0.50 shown, 0.505 is skipped and 0.52 is drawn. A fraction that falls back, say from
    // 0.9 to 0.2, is not drawn, so a new send has to start with nothing shown.
    return fraction >= 1.0 || !shown || fraction - *shown >= 0.01;
}

QString sendProgressLine(const QString& label, std::optional<double> progress)
{
    // Rounds to the nearest whole: 0.426 reads 43%, and 0.996 already reads 100%.
    return Core::tr(u"Invio di {a}… {b}%"_s, label, qRound(progress.value_or(0.0) * 100));
}

QString acceptWaitLine(const QString& targetName)
{
    return Core::tr(u"In attesa che {a} accetti i file…"_s, targetName);
}

QString sendResultLine(const QString& label, const QString& targetName)
{
    return Core::tr(u"{a} arrivati su {b}."_s, label, targetName);
}

QString foldersRefusedText()
{
    return Core::tr(u"Per ora si possono inviare solo file, non cartelle intere."_s);
}

FileKind fileKindOf(const QString& name)
{
    // Only the part after the last dot counts, in lower case: Foto.JPG is a picture, a.tar.gz
    // falls to Other, and so does a name without a dot or ending in one.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const QList<std::pair<FileKind, QStringList>> kinds{
        {FileKind::Picture, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s}},
        {FileKind::Video, {u"mp4"_s, u"mov"_s, u"mkv"_s, u"avi"_s, u"3gp"_s, u"webm"_s}},
        {FileKind::Audio, {u"mp3"_s, u"m4a"_s, u"aac"_s, u"wav"_s, u"ogg"_s, u"opus"_s, u"flac"_s}},
        {FileKind::Pdf, {u"pdf"_s}},
    };
    for (const auto& [kind, extensions] : kinds) {
        if (!extension.isEmpty() && extensions.contains(extension))
            return kind;
    }
    return FileKind::Other;
}

QString fileKindIcon(FileKind kind)
{
    switch (kind) {
    case FileKind::Video: return u"movie"_s;
    case FileKind::Audio: return u"music_note"_s;
    case FileKind::Pdf: return u"picture_as_pdf"_s;
    case FileKind::Picture: return u"image"_s;
    case FileKind::Other: break;
    }
    return u"draft"_s;
}

QString receivedCountLine(qsizetype count)
{
    return Core::tr(u"{a} file ricevuti"_s, count);
}

QString receivedTileToolTip(const Core::Transfer::ReceivedFile& file)
{
    return Core::tr(u"{a}\n{b} · da {c}\nClic per aprire"_s, file.name, Core::formatBytes(double(file.size)), file.from);
}

QString noteHeading(const SharedNote& note)
{
    const QString time = note.time.toString(u"HH:mm"_s);
    return note.outgoing ? Core::tr(u"Mandata a {a} alle {b}"_s, note.peer, time)
                         : Core::tr(u"Da {a} alle {b}"_s, note.peer, time);
}

} // namespace Pc::Screens
