#pragma once
// Small builders for the recurring pieces of the screens (labels with a role, the three
// kinds of button, cards, dividers), so that every screen looks the same.
#include <QColor>
#include <QString>

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace Pc::Ui {

QLabel* label(const QString& text, const char* role = nullptr, QWidget* parent = nullptr);
// kind: "filled", "outlined", "text" or "danger"; icon: a Material Symbols name or empty.
QPushButton* button(const QString& text, const char* kind, const QString& icon = {}, QWidget* parent = nullptr);
// A rounded card; tint: nullptr (white), "primary", "error" or "green". The layout is vertical.
QFrame* card(QVBoxLayout** layout, const char* tint = nullptr, QWidget* parent = nullptr);
// Makes `frame` (a card class of its own) look like card(); returns its vertical layout.
QVBoxLayout* dressAsCard(QFrame* frame, const char* tint = nullptr);
// The top row of a card: a large icon tile and the title.
QHBoxLayout* cardHeading(const QString& icon, const QColor& colour, const QString& title);
QFrame* horizontalDivider();
QFrame* verticalDivider();
// An icon drawn in a rounded square tinted with the colour.
QLabel* iconTile(const QString& icon, const QColor& colour, int size = 44);
QLabel* iconLabel(const QString& icon, const QColor& colour, int size = 24);
void clearLayout(QBoxLayout* layout);
// A page's scrolling content: a column at most `maxWidth` wide, centred at the top;
// `column` receives the column's layout.
QWidget* centredColumn(int maxWidth, QVBoxLayout** column);
// A small indefinite progress bar, shown in place of a button while it works.
QProgressBar* smallSpinner(int width = 48);

} // namespace Pc::Ui
