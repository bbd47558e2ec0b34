/*
 * Maps backup kinds to their fixed names and translated labels through one table. Going from kind
 * to text indexes the table by enum value; parsing a name searches it.
 */
#include "core/schedule/backupkind.h"

#include "core/translations.h"

#include <array>

using namespace Qt::StringLiterals;

namespace Core::Schedule {

namespace {
struct KindRow {
    BackupKind kind;
    QString name;
    QString label;
};
// Row order must equal the enum order, because the lookups use the enum value as index and do not
// compare `kind`. Swapping two rows would exchange their names and labels.
const std::array<KindRow, 5>& kinds()
{
    static const std::array<KindRow, 5> rows = {{
        {BackupKind::Data, u"data"_s, TR_NOOP(u"backup dei dati"_s)},
        {BackupKind::WhatsApp, u"whatsapp"_s, TR_NOOP(u"backup di WhatsApp"_s)},
        {BackupKind::Messages, u"messages"_s, TR_NOOP(u"backup di SMS, chiamate e rubrica"_s)},
        {BackupKind::Apps, u"apps"_s, TR_NOOP(u"backup delle app"_s)},
        {BackupKind::All, u"all"_s, TR_NOOP(u"backup completo"_s)},
    }};
    return rows;
}
} // namespace

QString backupKindName(BackupKind kind)
{
    return kinds().at(static_cast<std::size_t>(kind)).name;
}

QString backupKindLabel(BackupKind kind)
{
    // Translated at each call, as the table holds only the source text.
    return trLookup(kinds().at(static_cast<std::size_t>(kind)).label);
}

std::optional<BackupKind> parseBackupKind(const QString& name)
{
    for (const auto& row : kinds())
        if (row.name == name)
            return row.kind;
    return std::nullopt;
}

} // namespace Core::Schedule
