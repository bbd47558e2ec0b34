#pragma once
// The operations of the settings page that change the controller's settings record: the
// selected phone and its schedule, folder choices, removal of a phone, the two folders,
// the start at log-on and the WhatsApp keep-days. Non-visual. Every change is made in the
// record in memory and announced at once (so that the page draws it before the next
// click), then saved through the controller and passed on where a phone must learn it.
#include "core/schedule/scheduleconfig.h"
#include "pc/screens/scheduleedits.h"
#include "pc/storecheck/storecheckplan.h"

#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace Core::Records {
struct PairedDevice;
struct FolderChoice;
}

namespace Pc {
class HomeController;
}

namespace Pc::Screens {

enum class FolderKind { Backup, Receive };

class SettingsModel : public QObject {
    Q_OBJECT
public:
    using ApplyAutostart = std::function<void(bool)>;
    SettingsModel(HomeController& controller, ApplyAutostart applyAutostart, QObject* parent = nullptr);

    void selectPhone(const QString& fingerprint);
    // The selected phone: the remembered one when still paired, else the first; none without phones.
    const Core::Records::PairedDevice* selected() const;
    Core::Schedule::ScheduleConfig schedule() const;
    std::optional<Core::Records::FolderChoice> folderChoice() const;
    QList<FolderEntry> folders() const;

    QCoro::Task<> setSchedule(Core::Schedule::ScheduleConfig config);
    // Only with a selected phone that reported its folders.
    bool canChangeFolders() const;
    QCoro::Task<> setFoldersOff(QStringList off);
    QCoro::Task<> setKeepDays(int days);
    QCoro::Task<> removePhone(QString fingerprint);
    QCoro::Task<> setAutostart(bool enabled);
    // How often the PC checks the backup store by itself.
    QCoro::Task<> setStoreCheckPlan(StoreCheck::StoreCheckPlan plan);

    // Write test, then store; the error text to show when the folder cannot be written.
    QCoro::Task<std::optional<QString>> chooseFolder(FolderKind kind, QString path);
    QCoro::Task<> resetFolder(FolderKind kind);
    // Writes "ok" to ".vellmora-prova" and deletes it; false when that fails.
    static bool canWriteTo(const QString& folder, QString* error = nullptr);

    HomeController& controller() { return m_controller; }

signals:
    void changed();
    // The change is in memory and shown, but the settings file could not be written.
    void saveFailed(const QString& message);

private:
    QCoro::Task<> save();

    HomeController& m_controller;
    ApplyAutostart m_applyAutostart;
    std::optional<QString> m_selectedPhone;
};

} // namespace Pc::Screens
