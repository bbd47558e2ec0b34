/*
 * Declares the arguments that name a decrypted message database and later opens it from their
 * parsed values. The object has to be built before the parser runs, because its constructor
 * registers the arguments, and open() is called afterwards with the same parser. Contacts and
 * phonebook are optional: left out, they become no path and an empty set of names.
 */
#include "app/tool/waarchiveoptions.h"

#include "core/translations.h"
#include "pc/whatsapp/phonenames.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

WaArchiveOptions::WaArchiveOptions(QCommandLineParser& parser)
    : m_contacts(u"contacts"_s, Core::tr(u"Il database dei contatti di WhatsApp decifrato (wa.db)."_s), u"WA.db"_s),
      m_phonebook(u"phonebook"_s, Core::tr(u"L'esportazione della rubrica del telefono (rubrica.json)."_s),
                  u"RUBRICA.json"_s)
{
    parser.addPositionalArgument(u"MSGSTORE.db"_s, Core::tr(u"Il database dei messaggi decifrato (msgstore.db)."_s));
    parser.addOptions({m_contacts, m_phonebook});
}

Pc::WhatsApp::WaArchive WaArchiveOptions::open(const QCommandLineParser& parser) const
{
    const auto names = parser.isSet(m_phonebook) ? Pc::WhatsApp::readPhoneNames(parser.value(m_phonebook))
                                                 : Pc::WhatsApp::WaArchive::Names{};
    const auto contacts = parser.isSet(m_contacts) ? std::optional(parser.value(m_contacts)) : std::nullopt;
    // at(0) needs a positional argument to exist; the commands ensure it by asking parseArguments
    // for exactly one.
    return Pc::WhatsApp::WaArchive::open(parser.positionalArguments().at(0), names, contacts);
}

} // namespace App::Tool
