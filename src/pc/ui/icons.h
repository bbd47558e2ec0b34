#pragma once
// Material Symbols icons (resources/icons, Apache-2.0) drawn in a given colour.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Pc::Ui {

struct Icons {
    // name: the file name without ".svg" ("home", "home-fill", "backup", ...).
    static QPixmap pixmap(const QString& name, int size, const QColor& colour);
    static QIcon icon(const QString& name, const QColor& colour, int size = 24);
    // The program's own logo (resources/logo.svg).
    static QPixmap logo(int size);
    static QIcon appIcon();
};

} // namespace Pc::Ui
