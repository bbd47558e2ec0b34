#pragma once
// Inputs of the protected chat screen tests: a real WhatsApp message database with media
// files on disk, the archive opened over it, and the command-line tool as a process.
#include "pc/ui/chatthread/chatthread.h"
#include "pc/whatsapp/waarchive.h"

#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace QvchatScreens {

inline const QString PASSWORD = QStringLiteral("Gatto#Blu-2024");
inline constexpr qint64 PEOPLE_CHAT = 10; // five text messages
inline constexpr qint64 GROUP_CHAT = 11;  // "Famiglia": a picture, a voice note and a document

struct ChatArchive {
    QTemporaryDir dir;
    QString msgstore;
    QString mediaRoot;
    std::optional<Pc::WhatsApp::WaArchive> archive;
    QList<Pc::WhatsApp::WaChat> chats;
    Pc::Ui::MediaLookup mediaFor;
    // pictureBytes: size of the group's picture, so that its export takes many steps.
    explicit ChatArchive(qint64 pictureBytes = 4096);
    QString folder(const QString& name) const; // a new empty folder inside dir
};

struct ToolRun {
    int exitCode = -1;
    QString output;
};
ToolRun runTool(const QStringList& args, const QString& password = PASSWORD);

// Exports a chat with "vellmora-tool qvchat-export" into outFile; its report lands beside it.
void exportWithTool(const ChatArchive& a, qint64 chatId, const QString& outFile);

// Files directly inside a folder, by name.
QStringList filesIn(const QString& folder);

} // namespace QvchatScreens
