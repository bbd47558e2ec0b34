/*
 * Turns call, conversation and contact records into the words, glyphs and colours of their rows,
 * without painting and without keeping state. A missing name falls back to a number, an address or
 * a translated placeholder, and callSubtitle takes its label from callKind, so both describe the
 * same kind.
 */
#include "pc/ui/messagesviewer/messagesrows.h"

#include "core/translations.h"
#include "pc/ui/theme.h"

using namespace Qt::StringLiterals;

namespace Pc::Ui::MessagesRows {

CallKind callKind(const QString& type)
{
    if (type == u"in"_s)
        return {CallGlyph::Received, Theme::green(), Core::tr(u"Ricevuta"_s)};
    if (type == u"out"_s)
        return {CallGlyph::Outgoing, QColor(0x15, 0x65, 0xC0), Core::tr(u"Effettuata"_s)};
    if (type == u"missed"_s)
        return {CallGlyph::Missed, Theme::red(), Core::tr(u"Persa"_s)};
    if (type == u"rejected"_s)
        return {CallGlyph::Ended, QColor(0xEF, 0x6C, 0x00), Core::tr(u"Rifiutata"_s)};
    if (type == u"blocked"_s)
        return {CallGlyph::Blocked, QColor(0x75, 0x75, 0x75), Core::tr(u"Bloccata"_s)};
    // Matching is exact and case-sensitive, so "Missed", an empty type or an unknown one ends here
    // as a plain grey call.
    return {CallGlyph::Plain, QColor(0x75, 0x75, 0x75), Core::tr(u"Chiamata"_s)};
}

QString callTitle(const Messages::Call& call)
{
    return call.name.isEmpty() ? call.number : call.name + u"  ·  "_s + call.number;
}

QString callSubtitle(const Messages::Call& call)
{
    const QString label = callKind(call.type).label;
    return call.duration >= 1 ? label + u" · "_s + Messages::dur(call.duration) : label;
}

QString badgeLetter(const QString& name)
{
    if (name.isEmpty())
        return u"#"_s;
    // A letter outside the basic plane is two code units; keep them together.
    const qsizetype n = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // Upper-casing can lengthen the text: "ß" gives "SS".
    return name.left(n).toUpper();
}

QString conversationTitle(const Messages::Conversation& conversation)
{
    return conversation.first.name.isEmpty() ? conversation.first.address : conversation.first.name;
}

QString contactName(const Messages::Contact& contact)
{
    return contact.name.isEmpty() ? Core::tr(u"(senza nome)"_s) : contact.name;
}

QString contactDetails(const Messages::Contact& contact)
{
    // Only the phones lose their duplicates; repeated e-mails stay. With neither, the result is
    // empty.
    return (Messages::uniquePhones(contact.phones) + contact.emails).join(u"  ·  "_s);
}

QString contactSources(const Messages::Contact& contact)
{
    return contact.sources.join(u" · "_s);
}

} // namespace Pc::Ui::MessagesRows
