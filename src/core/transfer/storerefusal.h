#pragma once
// Why the backup store refuses a phone's files: the same reason, in words, goes to the
// phone (the error body's message), to the PC's log (with the path) and to the PC's home
// screen (the receiver's status callback).
#include "core/transfer/receiver.h"

#include <QString>

#include <exception>

namespace Core::Transfer::StoreRefusal {

enum class Reason { NotWritable, DiskFull, VolumeMissing };

// The user's text of the reason, translated now.
QString text(Reason reason, const QString& path);

// Logs the refusal, tells the home screen and throws the UserError that the route answers.
[[noreturn]] void refuse(const ReceiverCallbacks& callbacks, Reason reason, const QString& path,
                         const QString& detail = {});

// True for an operating-system error that means the folder cannot be written (permission,
// a read-only file system).
bool isNotWritable(const std::exception& error);

// Throws the NotWritable refusal, naming the folder (or, when it does not exist yet, its
// nearest existing parent) when this process cannot write into it.
void refuseUnwritable(const ReceiverCallbacks& callbacks, const QString& folder);

} // namespace Core::Transfer::StoreRefusal
