#pragma once
// An opened protected chat as the chat thread reads it: a message at a time from the
// reader's compact store (copies of the store share its data), so that a long chat is
// never held as message objects.
#include "pc/qvchat/qvchatmessagestore.h"
#include "pc/ui/chatthread/threadmessages.h"

namespace Pc::Ui {

ThreadMessagesPtr threadMessagesOf(const Qvchat::QvchatMessageStore& store);

} // namespace Pc::Ui
