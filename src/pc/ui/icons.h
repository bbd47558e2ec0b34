#pragma once
// Material Symbols icons (resources/icons, Apache-2.0) drawn in a given colour. Each is
// drawn once per size and colour and then served from memory (interface thread only).
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Pc::Ui {

struct Icons {
    // name: the file name without ".svg" ("home", "home-fill", "backup", ...).
    static QPixmap pixmap(const QString& name, int size, const QColor& colour);
    static QIcon icon(const QString& name, const QColor& colour, int size = 24);
    // The icon drawn in a rounded square tinted with the colour (the cards' icon tiles).
    static QPixmap tile(const QString& name, const QColor& colour, int size);
    // The program's own logo (resources/logo.svg).
    static QPixmap logo(int size);
    static QIcon appIcon();
};

} // namespace Pc::Ui
