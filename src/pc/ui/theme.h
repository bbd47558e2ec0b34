#pragma once
// The one look of the desktop screens: a light colour scheme derived from the seed colour
// 0xFF38A8E4 (tonal roles as in Material 3), the fonts and the style sheet for cards,
// buttons and the side menu. Applied once to the application by VellmoraApp. The rules name
// the roles they dress (kind, menu, card…): a widget outside them keeps its own size and look.
#include <QColor>
#include <QString>

class QApplication;
class QWidget;

namespace Pc::Ui {

struct Theme {
    static constexpr quint32 SEED = 0xFF38A8E4;
    static QColor primary() { return QColor(0x00, 0x64, 0x93); }
    static QColor onPrimary() { return Qt::white; }
    static QColor primaryContainer() { return QColor(0xCA, 0xE6, 0xFF); }
    static QColor onPrimaryContainer() { return QColor(0x00, 0x1E, 0x30); }
    static QColor secondaryContainer() { return QColor(0xD3, 0xE5, 0xF5); }
    static QColor tertiary() { return QColor(0x65, 0x58, 0x7B); }
    static QColor surface() { return QColor(0xF7, 0xF9, 0xFF); }
    static QColor surfaceContainer() { return QColor(0xEB, 0xEE, 0xF3); }
    static QColor surfaceContainerLow() { return QColor(0xF1, 0xF4, 0xF9); }
    static QColor onSurface() { return QColor(0x18, 0x1C, 0x20); }
    static QColor onSurfaceVariant() { return QColor(0x41, 0x47, 0x4D); }
    static QColor outline() { return QColor(0x71, 0x78, 0x7E); }
    static QColor outlineVariant() { return QColor(0xC1, 0xC7, 0xCE); }
    static QColor error() { return QColor(0xBA, 0x1A, 0x1A); }
    static QColor errorContainer() { return QColor(0xFF, 0xDA, 0xD6); }
    static QColor green() { return QColor(0x2E, 0x7D, 0x32); }
    static QColor lightGreen() { return QColor(0xE3, 0xF4, 0xE1); }
    static QColor red() { return QColor(0xD3, 0x2F, 0x2F); }
    static QColor whatsApp() { return QColor(0x25, 0xA2, 0x4F); }

    static void apply(QApplication& app);
    static QString styleSheet();
};

// Marks a label's role for the style sheet ("title", "heading", "small", "muted", ...).
void setRole(QWidget* widget, const char* role);

} // namespace Pc::Ui
