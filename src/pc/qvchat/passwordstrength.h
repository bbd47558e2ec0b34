#pragma once
// The password rules of protected chat exports: four marks, a level and, for a refused
// password, the reason. Shared by the export dialog and the command-line export.
#include <QString>

#include <optional>

namespace Pc::Qvchat {

struct PasswordStrength {
    int level = 0;                  // 0 weak, 1 medium, 2 strong
    std::optional<QString> message; // why the password is refused
    bool isLong = false;            // at least 10 characters
    bool letter = false;
    bool digit = false;
    bool symbol = false; // neither letter, digit nor whitespace
};

PasswordStrength checkPassword(const QString& password);

} // namespace Pc::Qvchat
