#pragma once
// The records of the duplicate finder: a file met by the search, a set of files with
// identical content, and the rule that picks which copy of a set stays in place.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Pc::Duplicates {

struct DupFile {
    QString path; // relative to the phone folder, "/"-separated
    qint64 size = 0;
    QDateTime modified; // the file's modification time when the search found it

    bool operator==(const DupFile&) const = default;
};

// At least two files of the same size and SHA-256 digest, in the order the walk met them.
struct DupGroup {
    QList<DupFile> files;

    bool operator==(const DupGroup&) const = default;
};

// In the order the duplicates page offers them.
enum class KeepRule { Oldest, Newest, Smallest, Largest };

// "oldest", "newest", "smallest", "largest" (command-line spelling).
QString keepRuleName(KeepRule rule);
std::optional<KeepRule> keepRuleFromName(const QString& name);

} // namespace Pc::Duplicates
