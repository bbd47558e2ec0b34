#pragma once
// A folder with its path (selectable), "(predefinita)" when it is the default, and the
// buttons "Cambia cartella", "Apri" and, for a chosen folder, "Torna a quella predefinita".
#include <QFrame>

#include <functional>

namespace Pc::Ui {

class FolderCard : public QFrame {
    Q_OBJECT
public:
    FolderCard(const QString& path, bool isDefault, std::function<void()> choose, std::function<void()> reset,
               QWidget* parent = nullptr);
};

} // namespace Pc::Ui
