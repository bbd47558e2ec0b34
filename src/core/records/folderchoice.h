#pragma once
// Which of a phone's folders are backed up. The phone reports it, the PC may edit the
// switched-off set, and the copy with the later `u` wins in the configuration exchange.
#include "core/isodatetime.h"
#include "core/jsonutil.h"

#include <QStringList>

#include <optional>

namespace Core::Records {

struct FolderChoice {
    QStringList have;   // every folder the phone can back up: existing defaults, then custom ones
    QStringList custom; // folders the user added
    QStringList off;    // switched-off folders, by the names of `have`; no repeats, first-seen order
    std::optional<IsoDateTime> u;

    // Missing lists are empty; "u" that does not parse is no time. A key of the
    // wrong type throws VellmoraError.
    static FolderChoice fromJson(const Json& j);
    Json toJson() const; // "u" only when there is a time

    bool operator==(const FolderChoice&) const = default;
};

} // namespace Core::Records
