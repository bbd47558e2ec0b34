#pragma once
// What one row of the three lists says, apart from how it is painted.
#include "pc/messages/messagesfilter.h"

#include <QColor>

namespace Pc::Ui::MessagesRows {

enum class CallGlyph { Received, Outgoing, Missed, Ended, Blocked, Plain };

struct CallKind {
    CallGlyph glyph;
    QColor colour;
    QString label; // translated
};

CallKind callKind(const QString& type);
// "name  ·  number", or the number alone without a name.
QString callTitle(const Messages::Call& call);
// The kind's label, then " · 2 min 5 s" from one second on.
QString callSubtitle(const Messages::Call& call);

// The upper-cased first letter of a name, "#" without one.
QString badgeLetter(const QString& name);
// The first SMS's name, or its address without one.
QString conversationTitle(const Messages::Conversation& conversation);

// The name, or "(senza nome)".
QString contactName(const Messages::Contact& contact);
// The distinct phones, then the e-mails, joined by "  ·  ".
QString contactDetails(const Messages::Contact& contact);
// The source names joined by " · ", empty without sources.
QString contactSources(const Messages::Contact& contact);

} // namespace Pc::Ui::MessagesRows
