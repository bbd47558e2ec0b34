#pragma once
// The records behind UploadSessions, shared by its two source files (sessions and
// activity bookkeeping; the upload route).
#include "core/errors.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/storedcheck.h"
#include "core/transfer/storeplacement.h"
#include "core/transfer/uploadsessions.h"

#include <QHostAddress>

#include <vector>

namespace Core::Transfer {

struct UploadSessions::PendingFile {
    QString fileName;
    qint64 size = 0;
    QString token;
    std::optional<QDateTime> modified;
    QString file; // backup: the final path; quick send: chosen at upload time
    qint64 offset = 0;
    QString phoneFolder; // backup: the phone folder and the stored path inside it
    QString relative;
    // A verified backup upload that arrived whole: the digest of its work file, stored only
    // once the client confirms it; and the bytes it added to the activity.
    QByteArray arrivedDigest;
    qint64 arrivedBytes = 0;
};

struct UploadSessions::Session {
    QString id;
    Identity::DeviceInfo info;
    QHostAddress peer;   // the address that prepared it: its tokens work only from there
    QString folderAlias; // the alias stored at pairing: names the phone's folders
    bool isBackup = false;
    QHash<QString, PendingFile> files;
    // The store folder the last backup file went to, kept open: the next file of the same
    // folder and the confirmation of a verified file skip opening the chain of real folders
    // again. Dropped after a failure, so that a folder removed meanwhile is opened afresh.
    QString keptFolderPath; // phone folder and relative folder, joined by a line feed
    std::shared_ptr<const Platform::RealFolder> keptFolder;
};

// A backup upload in flight, so that the user's stop can drop its connection.
struct UploadSessions::OpenUpload {
    Http::HttpRequest* request = nullptr;
};

// What one prepare-upload gathers while it walks the offered files.
struct UploadSessions::Offer {
    QString phoneFolder;
    std::shared_ptr<BackupIndex> index;
    std::optional<StorePlacement> placement;
    BackupIndex::Updates updates;
    qint64 skipped = 0;
    // The files still in question, in the order offered; for a backup, each with the
    // check of what the store holds of it.
    std::vector<std::pair<QString, PendingFile>> wanted;
    std::vector<StoredCheck> checks;
};

// One file's upload in flight: the file, where it goes, and what it did so far.
struct UploadSessions::Receipt {
    std::shared_ptr<Session> session;
    QString fileId;
    PendingFile pending; // a copy: the session may change while the body arrives
    QString target;      // the final path
    std::shared_ptr<const Platform::RealFolder> folder;
    std::shared_ptr<BackupActivity> activity; // backup only
    // A backup client that checks the copy: the work file is stored only on its confirmation.
    bool verified = false;
    bool ownsTarget = false;
    qint64 counted = 0;       // bytes this upload added to the activity
    bool workKept = false;    // a backup's work file that stays for a later resume
    QByteArray arrivedDigest; // verified: the digest of the whole work file

    bool isBackup() const { return session->isBackup; }
    QString targetName() const;
    QString workName() const;
};

// Why a file was not received: the reason as the log shows it, and the file-system error
// when it means that every further file of the backup would fail the same way.
struct UploadSessions::ReceiveFailure {
    QString text;
    std::optional<FileSystemError> store;

    static ReceiveFailure of(const FileSystemError& error);
};

} // namespace Core::Transfer
