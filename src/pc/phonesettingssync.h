#pragma once
// Merges the schedule and folder choice that a phone reports in its configuration request
// with the PC's copies: the side whose change is newer wins. Event-loop thread only.
#include "core/records/folderchoice.h"

#include <QUrlQuery>

#include <optional>

namespace Pc::Settings {
class PcSettings;
}

namespace Pc {

struct PhoneSettingsSync {
    bool changed = false;                               // the settings need saving
    std::optional<Core::Records::FolderChoice> folders; // the PC's newer choice, to send back
};

// Reads the query's "sch" and "fold"; a malformed value is logged and ignored, keeping
// what was merged before it.
PhoneSettingsSync syncPhoneSettings(Settings::PcSettings& settings, const QString& fingerprint, const QUrlQuery& query);

} // namespace Pc
