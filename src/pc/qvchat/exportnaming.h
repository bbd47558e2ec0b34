#pragma once
// Names of the files an export of protected chats writes into the chosen folder.
#include <QDateTime>
#include <QString>

namespace Pc::Qvchat {

// The chat name with the characters Windows refuses in file names (\ / : * ? " < > | and
// control characters) replaced by "_", trimmed, cut to 150 UTF-8 bytes so that the file
// names stay within the systems' limits; "chat" when nothing but those is left.
QString safeChatFileName(const QString& chatName);

// The export's time stamp in file names: YYYY-MM-DD HH.MM, local time.
QString exportStamp(const QDateTime& when);

// folder/<base>.qvchat, or folder/<base> (2).qvchat and so on when that chat file or its
// report is already there (two chats of one name exported in the same minute), so that
// an export never replaces another one.
QString freeExportFile(const QString& folder, const QString& base);

} // namespace Pc::Qvchat
