#pragma once
// The options shared by the commands that read a decrypted WhatsApp database.
#include "pc/whatsapp/waarchive.h"

#include <QCommandLineParser>

namespace App::Tool {

class WaArchiveOptions {
public:
    // Adds MSGSTORE.db, --contacts and --phonebook to the parser.
    explicit WaArchiveOptions(QCommandLineParser& parser);
    // Opens the archive the parsed arguments name (the first positional argument).
    Pc::WhatsApp::WaArchive open(const QCommandLineParser& parser) const;

private:
    QCommandLineOption m_contacts;
    QCommandLineOption m_phonebook;
};

} // namespace App::Tool
