#include "pc/qvchat/qvchatwhatsapp.h"

namespace Pc::Qvchat {

QvchatChat qvchatChatOf(const WhatsApp::WaChat& c)
{
    return {c.id, c.jid, c.name, c.last, c.count, c.group};
}

QvchatMessage qvchatMessageOf(const WhatsApp::WaMessage& m)
{
    return {m.id, m.fromMe, m.date, m.text, m.type, m.sender, m.media};
}

WhatsApp::WaMessage waMessageOf(const QvchatMessage& m)
{
    return {m.id, m.fromMe, m.date, m.text, m.type, m.sender, m.media};
}

} // namespace Pc::Qvchat
