#pragma once
// The card that edits one phone's automatic backup. Keeps no state but the fold-out's
// open state: every control hands a new ScheduleConfig (or a new set of switched-off
// folders) to the page, which stores it and draws the editor again.
#include "core/schedule/scheduleconfig.h"
#include "pc/screens/scheduleedits.h"

#include <QFrame>

#include <functional>

class QVBoxLayout;

namespace Pc::Ui {

class ScheduleEditor : public QFrame {
    Q_OBJECT
public:
    struct Spec {
        Core::Schedule::ScheduleConfig schedule;
        QList<Screens::FolderEntry> folders;
        QStringList off;
        std::function<void(const Core::Schedule::ScheduleConfig&)> onChange;
        std::function<void(const QStringList&)> onFoldersChange; // empty: folders not reported
        QString note;
        bool* foldersOpen = nullptr; // the fold-out's state, kept by the page across redraws
    };
    explicit ScheduleEditor(Spec spec, QWidget* parent = nullptr);

    void toggleData();
    void toggleFolder(const QString& path, bool checked);
    void pickTime();

private:
    Screens::ScheduleEdits edits() const;
    void apply(const Screens::ScheduleEdit& edit);
    void change(const Core::Schedule::ScheduleChanges& changes);
    void addFrequency(QVBoxLayout* v);
    void addDataFoldOut(QVBoxLayout* v);
    void addAlert(QVBoxLayout* v);

    Spec m_spec;
};

} // namespace Pc::Ui
