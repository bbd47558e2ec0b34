#pragma once
// Argument helpers shared by the tool's commands.
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace App::Tool {

// A command-line mistake; main prints it with the command's usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits "--name value" options from plain arguments; unknown options are usage errors.
class ToolArgs {
public:
    ToolArgs(const QStringList& args, const QStringList& knownOptions);
    const QStringList& positional() const { return m_positional; }
    std::optional<QString> option(const QString& name) const;
    QString required(const QString& name) const;

private:
    QStringList m_positional;
    QList<std::pair<QString, QString>> m_options;
};

// The password from --password-file (one trailing line break dropped) or from the
// environment variable VELLMORA_PASSWORD; never from a plain argument, which other
// users could read in the process list.
QString readPassword(const ToolArgs& args);

void printOut(const QString& text);
void printErr(const QString& text);

} // namespace App::Tool
