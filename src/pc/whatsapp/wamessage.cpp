#include "pc/whatsapp/wamessage.h"

#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Pc::WhatsApp {

QString WaMessage::kindLabelFor(int type)
{
    switch (type) {
    case 1: return Core::tr(u"📷 Foto"_s);
    case 2: return Core::tr(u"🎤 Messaggio vocale"_s);
    case 3: return Core::tr(u"🎬 Video"_s);
    case 4: return Core::tr(u"👤 Contatto"_s);
    case 5: return Core::tr(u"📍 Posizione"_s);
    case 9: return Core::tr(u"📄 Documento"_s);
    case 13: return u"🎞️ GIF"_s; // the same in every language
    case 15:
    case 64: return Core::tr(u"🗑️ Messaggio eliminato"_s);
    case 16: return Core::tr(u"📍 Posizione in tempo reale"_s);
    case 20: return Core::tr(u"🙂 Sticker"_s);
    case 42:
    case 43: return Core::tr(u"📷 Foto (visualizza una volta)"_s);
    default: return {};
    }
}

} // namespace Pc::WhatsApp
