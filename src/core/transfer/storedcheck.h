#pragma once
// The file-system half of a backup prepare-upload for each offered file: is it stored
// already (or taken from another WhatsApp day by a link or, where links are impossible, a
// copy), and how much of its work file is held. Runs on a worker: it touches only the
// files named, never the receiver's state, so the event loop keeps answering meanwhile.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace Core::Transfer {

struct StoredCheck {
    QString phoneFolder;
    QString relative; // the stored path inside the phone folder, "/"-separated
    QString target;   // the final path in the phone folder
    qint64 size = 0;
    std::optional<QDateTime> modified;
    // False while another request writes the target: it is then neither linked nor copied.
    bool mayWrite = true;
};

struct StoredState {
    bool present = false;
    qint64 offset = 0;  // bytes of a resumable work file; 0 when none
};

std::vector<StoredState> checkStored(const std::vector<StoredCheck>& checks);

} // namespace Core::Transfer
