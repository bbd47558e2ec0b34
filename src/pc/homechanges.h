#pragma once
// What changed in the state that the home screens show. The controller reports every
// change with the aspects it touched, so that a page updates only the cards that show
// them; the window adds its own (navigation, language).
#include <QFlags>

namespace Pc {

enum class HomeChange : unsigned {
    Activity = 1u << 0,       // the figures of the backup being received
    BackupState = 1u << 1,    // a backup started or ended
    Clock = 1u << 2,          // ages and backupRunning follow the clock
    OnlinePhones = 1u << 3,   // phones seen on the network, the send target
    PairedPhones = 1u << 4,   // the list of paired phones
    Pending = 1u << 5,        // backup requests waiting for a phone
    Error = 1u << 6,          // the error banner
    Settings = 1u << 7,       // the settings record (loaded, schedules, last backup)
    Folders = 1u << 8,        // the resolved backup and receive folders
    Pairing = 1u << 9,        // the pairing code and link
    QuickSend = 1u << 10,     // receive status, received files, notes
    WhatsAppStore = 1u << 11, // WhatsApp versions on disk (retention removed some)
    Navigation = 1u << 12,    // the window's section, sub-page or tab
    Language = 1u << 13,      // every text
    StoreCheck = 1u << 14,    // the damage that the last store check found
    Everything = (1u << 15) - 1,
};
Q_DECLARE_FLAGS(HomeChanges, HomeChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(HomeChanges)

} // namespace Pc
