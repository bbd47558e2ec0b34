#pragma once
// The backup card: the state of the backup being received (or the last one) with its bar,
// speed and remaining time, "Apri i backup" and "Interrompi". Built from BackupCardView.
#include "pc/screens/backupcardview.h"

#include <QFrame>

#include <functional>

namespace Pc::Ui {

class BackupCard : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openFolder;
        std::function<void()> stop;
    };
    BackupCard(const Screens::BackupCardView& view, Actions actions, QWidget* parent = nullptr);
};

} // namespace Pc::Ui
