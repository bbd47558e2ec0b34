#pragma once
// The WhatsApp reader's records and the protected chat file's records carry the same
// fields; these convert one into the other (an export takes WhatsApp's, the viewer shows
// what a file gave back through the chat thread, which speaks WhatsApp's).
#include "pc/qvchat/qvchatcontent.h"
#include "pc/whatsapp/wachat.h"
#include "pc/whatsapp/wamessage.h"

namespace Pc::Qvchat {

QvchatChat qvchatChatOf(const WhatsApp::WaChat& chat);
QvchatMessage qvchatMessageOf(const WhatsApp::WaMessage& message);
WhatsApp::WaMessage waMessageOf(const QvchatMessage& message);

} // namespace Pc::Qvchat
