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
    // The index holds a digest for this very version (size and time): only then is a file
    // found at the target proof, since a power cut can leave a file of the right size and
    // time full of zeros, and a rewrite within the time tolerance keeps size and time.
    bool verified = false;
};

struct StoredState {
    bool present = false;
    qint64 offset = 0; // bytes of a resumable work file; 0 when none
    // WhatsApp: the same file in another backup day (full path), not linked yet: the
    // caller links it only when the index holds a digest for it.
    std::optional<QString> otherVersion;
};

std::vector<StoredState> checkStored(const std::vector<StoredCheck>& checks);

} // namespace Core::Transfer
