#pragma once
// Secrets for vellmora-tool's commands (keys, passwords), taken so that they need not appear
// in the process list: from a file, an environment variable, or typed without echo.
#include <QByteArray>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace App::Tool {

// A line typed on the terminal with echo off; nothing when standard input is not a terminal.
std::optional<QString> readSecretFromTerminal(const QString& prompt);

// The text of a secret: the option's value, else the text of the file option's file, else
// the environment variable, else typed on the terminal. Throws ToolError(missingMessage) when
// none is given.
QString secretText(const QCommandLineParser& parser, const QCommandLineOption& valueOption,
                   const QCommandLineOption& fileOption, const char* environmentVariable, const QString& prompt,
                   const QString& missingMessage);

// The 32-byte WhatsApp root key given through --key, --key-file, VELLMORA_WA_KEY or typed.
QByteArray waKeyFrom(const QCommandLineParser& parser, const QCommandLineOption& keyOption,
                     const QCommandLineOption& keyFileOption);

// A password from the file option's file (its first line, exactly, without the line break),
// else VELLMORA_PASSWORD, else typed on the terminal. Never from a plain argument: other users
// can read the process list. Throws ToolError when none is given.
QString passwordFrom(const QCommandLineParser& parser, const QCommandLineOption& fileOption);

} // namespace App::Tool
