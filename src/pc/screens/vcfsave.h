#pragma once
// Copies a copy's "rubrica.vcf" to the place the user chose: the target holds either its
// old content or the whole vCard, never a cut one.
#include <QString>

#include <optional>

namespace Pc::Screens {

// Nothing on success, else the reason (the system's own text) to show.
std::optional<QString> saveVcfCopy(const QString& source, const QString& target);

} // namespace Pc::Screens
