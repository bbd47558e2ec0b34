#pragma once
// Why the backup store refuses a phone's files: the same reason, in words, goes to the
// phone (the error body's message), to the PC's log (with the path) and to the PC's home
// screen (the backup port).
#include "core/transfer/inboxports.h"

#include <QString>

#include <exception>

namespace Core::Transfer::StoreRefusal {

// WriteFailed: the disk itself fails (an input/output error, a disk gone mid-write): every
// further file would fail the same way, so the whole backup is refused, not one file.
enum class Reason { NotWritable, DiskFull, VolumeMissing, WriteFailed };

// The user's text of the reason, translated now; `osReason` is the operating system's words
// for WriteFailed.
QString text(Reason reason, const QString& path, const QString& osReason = {});

// Logs the refusal, tells the home screen and throws the UserError that the route answers.
[[noreturn]] void refuse(BackupPort& port, Reason reason, const QString& path, const QString& detail = {});

// True for an operating-system error that means the folder cannot be written (permission,
// a read-only file system).
bool isNotWritable(const std::exception& error);

// True for an operating-system error that means the disk fails, whatever the file.
bool isDiskFailure(const std::exception& error);

// True when the failure of one file means that every file would fail: a full disk, an
// unwritable folder, a failing disk.
bool failsTheStore(const std::exception& error);

// Throws the refusal of the whole backup that a failed write of one of its files means (a
// full disk, a folder that cannot be written, a failing disk), naming `phoneFolder` (or the
// unwritable path) and `failure` in the log; returns when the failure is the file's alone.
void refuseForStore(BackupPort& port, const std::exception& error, const QString& phoneFolder, const QString& failure);

// Throws the NotWritable refusal, naming the folder (or, when it does not exist yet, its
// nearest existing parent) when this process cannot write into it.
void refuseUnwritable(BackupPort& port, const QString& folder);

} // namespace Core::Transfer::StoreRefusal
