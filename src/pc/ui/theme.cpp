#include "pc/ui/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Pc::Ui {
namespace {

// Writes the colour as #rrggbb without alpha; primary() with 0x00, 0x64, 0x93 becomes "#006493".
QString hex(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

// The sheet's [role="..."] selectors match this dynamic property. Qt evaluates such selectors when
// it polishes the widget, so a role changed after that shows up once the widget is polished again.
void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", QString::fromLatin1(role));
}

void Theme::apply(QApplication& app)
{
    // Fusion paints from the palette instead of the native theme, which lets the colours below
    // take effect alike on every platform. The application takes ownership of the style.
    app.setStyle(QStyleFactory::create(u"Fusion"_s));
    QPalette p;
    p.setColor(QPalette::Window, surface());
    p.setColor(QPalette::WindowText, onSurface());
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, surfaceContainerLow());
    p.setColor(QPalette::Text, onSurface());
    p.setColor(QPalette::Button, surfaceContainerLow());
    p.setColor(QPalette::ButtonText, primary());
    p.setColor(QPalette::Highlight, primary());
    p.setColor(QPalette::HighlightedText, onPrimary());
    p.setColor(QPalette::ToolTipBase, onSurface());
    p.setColor(QPalette::ToolTipText, surface());
    p.setColor(QPalette::PlaceholderText, outline());
    // setColor without a group writes the active, inactive and disabled groups at once. The
    // disabled colours therefore have to come after the general ones; placed earlier, they would
    // be overwritten.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, outline());
    p.setColor(QPalette::Disabled, QPalette::Text, outline());
    p.setColor(QPalette::Disabled, QPalette::WindowText, outline());
    app.setPalette(p);
    QFont font = app.font();
    // Changes the size alone; the family stays the system's. Rules in the sheet with their own
    // font-size override it.
    font.setPointSizeF(10.5);
    app.setFont(font);
    app.setStyleSheet(styleSheet());
}

QString Theme::styleSheet()
{
    QString css = uR"(
QWidget#page { background: %SURFACE%; }
QScrollArea { border: none; background: %SURFACE%; }
QFrame[card="true"] { background: %CARD%; border: 1px solid %OUTLINEV%; border-radius: 16px; }
QFrame[card="true"][tint="primary"] { background: %PCONT%; border-color: %PCONT%; }
QFrame[card="true"][tint="error"] { background: %ECONT%; border-color: %ECONT%; }
QFrame[card="true"][tint="green"] { background: %LGREEN%; border-color: %LGREEN%; }
QLabel[role="title"] { font-size: 22pt; font-weight: 600; color: %ONSURF%; }
QLabel[role="heading"] { font-size: 14pt; font-weight: 600; color: %ONSURF%; }
QLabel[role="cardTitle"] { font-size: 12pt; font-weight: 600; color: %ONSURF%; }
QLabel[role="small"] { font-size: 9pt; color: %ONSURFV%; }
QLabel[role="muted"] { color: %ONSURFV%; }
QLabel[role="primaryNote"] { color: %PRIMARY%; font-weight: 500; }
QLabel[role="brand"] { font-size: 16pt; font-weight: 700; color: %PRIMARY%; }
QLabel[role="percent"] { font-weight: 700; }
QPushButton[kind="filled"], QPushButton[kind="outlined"], QPushButton[kind="text"], QPushButton[kind="danger"] {
    min-height: 34px; padding: 0 18px; border-radius: 17px; font-weight: 600; }
QPushButton[kind="filled"] { background: %PRIMARY%; color: %ONPRIMARY%; border: none; }
QPushButton[kind="filled"]:hover { background: %PRIMARYH%; }
QPushButton[kind="filled"]:disabled { background: %DISBG%; color: %OUTLINE%; }
QPushButton[kind="outlined"] { background: transparent; color: %PRIMARY%; border: 1px solid %OUTLINE%; }
QPushButton[kind="outlined"]:hover { background: %SCONT%; }
QPushButton[kind="outlined"]:disabled { color: %OUTLINE%; border-color: %OUTLINEV%; }
QPushButton[kind="text"] { background: transparent; color: %PRIMARY%; border: none; }
QPushButton[kind="text"]:hover { background: %SCONT%; }
QPushButton[kind="danger"] { background: %ERROR%; color: white; border: none; }
QPushButton[kind="danger"]:disabled { background: %DISBG%; color: %OUTLINE%; }
QPushButton[chip="true"] { padding: 0; }
QToolButton[kind="icon"] { border: none; border-radius: 16px; padding: 4px; background: transparent; }
QToolButton[kind="icon"]:hover { background: %SCONT%; }
QWidget#sideMenu { background: %SCONTLOW%; }
QPushButton[menu="entry"] { text-align: left; padding: 0 16px; min-height: 44px; border-radius: 22px;
    background: transparent; color: %ONSURFV%; border: none; font-weight: 500; }
QPushButton[menu="entry"]:hover { background: %SURFC%; }
QPushButton[menu="entry"][selected="true"] { background: %SCONT%; color: %ONPCONT%; font-weight: 700; }
QPushButton[menu="sub"] { text-align: left; padding: 0 6px 0 40px; min-height: 34px; border-radius: 17px;
    background: transparent; color: %ONSURFV%; border: none; font-weight: 400; }
QPushButton[menu="sub"]:hover { background: %SURFC%; }
QPushButton[menu="sub"][selected="true"] { color: %PRIMARY%; font-weight: 700; background: %PCONT%; }
QPushButton[menu="icon"] { padding: 0; min-height: 52px; min-width: 56px; border-radius: 16px; background: transparent; border: none; }
QPushButton[menu="icon"][selected="true"] { background: %SCONT%; }
QFrame#divider { background: %OUTLINEV%; max-width: 1px; min-width: 1px; }
QFrame#hdivider { background: %OUTLINEV%; max-height: 1px; min-height: 1px; }
QComboBox { min-height: 32px; padding: 0 10px; border: 1px solid %OUTLINE%; border-radius: 8px; background: white; }
QProgressBar { border: none; border-radius: 5px; background: %SURFC%; max-height: 10px; min-height: 10px; }
QProgressBar::chunk { border-radius: 5px; background: %PRIMARY%; }
QLineEdit { min-height: 32px; padding: 0 10px; border: 1px solid %OUTLINE%; border-radius: 8px; background: white; }
QLineEdit:focus { border: 2px solid %PRIMARY%; }
QCheckBox, QRadioButton { spacing: 10px; }
)"_s;
    const std::pair<const char16_t*, QColor> colours[] = {
        {u"%SURFACE%", surface()},
        {u"%CARD%", Qt::white},
        {u"%OUTLINEV%", outlineVariant()},
        {u"%PCONT%", primaryContainer()},
        {u"%ECONT%", errorContainer()},
        {u"%LGREEN%", lightGreen()},
        {u"%ONSURF%", onSurface()},
        {u"%ONSURFV%", onSurfaceVariant()},
        {u"%PRIMARY%", primary()},
        {u"%ONPRIMARY%", onPrimary()},
        {u"%PRIMARYH%", primary().lighter(115)},
        {u"%DISBG%", surfaceContainer()},
        {u"%OUTLINE%", outline()},
        {u"%SCONT%", secondaryContainer()},
        {u"%ERROR%", error()},
        {u"%SCONTLOW%", surfaceContainerLow()},
        {u"%SURFC%", surfaceContainer()},
        {u"%ONPCONT%", onPrimaryContainer()},
    };
    for (const auto& [key, colour] : colours)
        css.replace(QString::fromUtf16(key), hex(colour));
    return css;
}

} // namespace Pc::Ui
