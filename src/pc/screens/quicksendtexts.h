#pragma once
// The texts and choices of the quick-send section that do not depend on widgets: what a
// send is called, its progress and result lines, when progress is worth a redraw, and how
// received files and notes are presented.
#include "core/transfer/backupactivity.h"
#include "core/transfer/senditem.h"
#include "pc/sharednote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pc::Screens {

inline constexpr int MAX_RECEIVED_TILES = 30;

// The regular files among `paths` (links followed), in order; folders and the rest dropped.
QList<Core::Transfer::SendItem> sendableItems(const QStringList& paths);
// "\"foto.jpg\"" for one item, "3 file" for more.
QString sendLabel(const QList<Core::Transfer::SendItem>& items);
// The fraction sent; 1 when there is nothing to send.
double sendFraction(qint64 sent, qint64 total);
// What a send shows before its first block: 1 for files that are all empty (no block will
// come), else 0.
double startingFraction(const QList<Core::Transfer::SendItem>& items);
// A redraw is due when the fraction moved at least 0.01 past the shown one, or reached 1.
bool progressWorthShowing(std::optional<double> shown, double fraction);
QString sendProgressLine(const QString& label, std::optional<double> progress);
// While the phone's user has not accepted the offer yet.
QString acceptWaitLine(const QString& targetName);
QString sendResultLine(const QString& label, const QString& targetName);
QString foldersRefusedText();

enum class FileKind { Picture, Video, Audio, Pdf, Other };
FileKind fileKindOf(const QString& name);
// The Material Symbols icon for a kind that is not drawn as a picture.
QString fileKindIcon(FileKind kind);
QString receivedCountLine(qsizetype count);
QString receivedTileToolTip(const Core::Transfer::ReceivedFile& file);
// "Mandata a {a} alle {b}" or "Da {a} alle {b}".
QString noteHeading(const SharedNote& note);

} // namespace Pc::Screens
