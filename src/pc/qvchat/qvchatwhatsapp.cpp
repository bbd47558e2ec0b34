/*
 * Copies WhatsApp reader records into protected chat file records and back, with the list forms
 * calling the single ones in order. Fields are filled by position, so a field moved in either
 * struct must move here too, or values of like type swap silently.
 */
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

QList<QvchatMessage> qvchatMessagesOf(const QList<WhatsApp::WaMessage>& messages)
{
    QList<QvchatMessage> out;
    out.reserve(messages.size());
    for (const auto& m : messages)
        out.append(qvchatMessageOf(m));
    return out;
}

WhatsApp::WaMessage waMessageOf(const QvchatMessage& m)
{
    return {m.id, m.fromMe, m.date, m.text, m.type, m.sender, m.media};
}

QList<WhatsApp::WaMessage> waMessagesOf(const QList<QvchatMessage>& messages)
{
    QList<WhatsApp::WaMessage> out;
    out.reserve(messages.size());
    for (const auto& m : messages)
        out.append(waMessageOf(m));
    return out;
}

} // namespace Pc::Qvchat
