#pragma once
// Opening a folder or a file from a button: when the desktop cannot open it, a note says
// so right where the user clicked, with the path and the reason, instead of nothing at all.
#include "platform/desktop/openfolder.h"

#include <QPoint>
#include <QString>

#include <optional>

class QWidget;

namespace Pc::Ui {

// The note's text for a failed open of path (empty for None).
QString openFailureText(const QString& path, Platform::OpenFailure failure);

// Opens path; on failure shows the note below `clicked` (or at `at`, in its coordinates).
// Returns whether it opened.
bool openOrSay(QWidget* clicked, const QString& path, std::optional<QPoint> at = std::nullopt);

// Shows text in the note of clicked's window, below `clicked` or at `at`; one note per
// window, replaced by the next. It goes when clicked, or after a while.
void showOpenNote(QWidget* clicked, const QString& text, std::optional<QPoint> at = std::nullopt);

} // namespace Pc::Ui
