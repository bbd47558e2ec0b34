/*
 * Converts a phone's folder choice from JSON to the struct and back. Keys are read one by one, and
 * the first of a wrong type ends the reading with an exception, so no half-read choice reaches the
 * caller.
 */
#include "core/records/folderchoice.h"

#include "core/errors.h"
#include "core/records/jsonfields.h"

using namespace Qt::StringLiterals;

namespace Core::Records {

FolderChoice FolderChoice::fromJson(const Json& j)
{
    if (!j.is_object())
        throw VellmoraError(u"Scelta delle cartelle illeggibile: non è un oggetto"_s);
    FolderChoice c;
    c.have = readTextList(j, "have");
    c.custom = readTextList(j, "custom");
    c.off = readTextList(j, "off");
    // For example ["A", "B", "A"] becomes ["A", "B"].
    c.off.removeDuplicates(); // a set on both sides
    if (const Json* it = presentField(j, "u")) {
        if (!it->is_string())
            throw VellmoraError(u"Scelta delle cartelle illeggibile: \"u\" non è un testo"_s);
        c.u = IsoDateTime::parse(fromStd(it->get<std::string>()));
    }
    return c;
}

Json FolderChoice::toJson() const
{
    Json j{{"have", textListToJson(have)}, {"custom", textListToJson(custom)}, {"off", textListToJson(off)}};
    // The key is left out instead of written as null; fromJson() reads both as no time.
    if (u)
        j["u"] = toStd(u->toString());
    return j;
}

} // namespace Core::Records
