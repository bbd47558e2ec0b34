/*
 * Obtains keys and passwords by trying several sources in a fixed order and stopping at the first
 * one present. Presence decides, not content: a variable that is set but empty still ends the
 * search. A file that was named but cannot be opened is an error, and the later sources are not
 * tried. waKeyFrom builds on secretText and then parses the text, while passwordFrom has its own
 * order without a plain value option.
 */
#include "app/tool/secretinput.h"

#include "app/tool/toolio.h"
#include "core/translations.h"
#include "pc/whatsapp/crypt15.h"
#include "platform/os/terminal.h"

#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace App::Tool {

std::optional<QString> readSecretFromTerminal(const QString& prompt)
{
    // With redirected input nothing is read, so piped data is left alone and the caller can report
    // the missing secret.
    if (!Platform::isTerminal(stdin))
        return std::nullopt;
    // The prompt goes to standard error, so redirected results stay free of it. It has no line
    // break, hence the flush.
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    const std::string line = Platform::readLineUnechoed();
    // The Enter key was not echoed either, so the cursor is still on the prompt's line.
    std::fputc('\n', stderr);
    return QString::fromStdString(line);
}

QString secretText(const QCommandLineParser& parser, const QCommandLineOption& valueOption,
                   const QCommandLineOption& fileOption, const char* environmentVariable, const QString& prompt,
                   const QString& missingMessage)
{
    if (parser.isSet(valueOption))
        return parser.value(valueOption);
    if (parser.isSet(fileOption)) {
        QFile file(parser.value(fileOption));
        if (!file.open(QIODevice::ReadOnly))
            throw ToolError(Core::tr(u"Non riesco a leggere il file {a} ({b})."_s, file.fileName(), file.errorString()));
        // The whole (short) file: a key is often saved in groups over several lines, and the
        // key's reader skips the line breaks as the key form does.
        return QString::fromUtf8(file.read(4096)).trimmed();
    }
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    if (auto typed = readSecretFromTerminal(prompt))
        return *typed;
    throw ToolError(missingMessage);
}

QByteArray waKeyFrom(const QCommandLineParser& parser, const QCommandLineOption& keyOption,
                     const QCommandLineOption& keyFileOption)
{
    const QString text = secretText(parser, keyOption, keyFileOption, "VELLMORA_WA_KEY",
                                    Core::tr(u"Chiave di 64 cifre: "_s),
                                    Core::tr(
                                        u"Manca la chiave: usa --key, --key-file o la variabile VELLMORA_WA_KEY."_s));
    // The text is checked only here, so a bad key gets the same message from whichever source it
    // came.
    const auto key = Pc::WhatsApp::parseUserKey(text);
    if (!key)
        throw ToolError(Core::tr(u"La chiave deve avere 64 cifre esadecimali (0-9, a-f)."_s));
    return *key;
}

QString passwordFrom(const QCommandLineParser& parser, const QCommandLineOption& fileOption)
{
    if (parser.isSet(fileOption)) {
        QFile file(parser.value(fileOption));
        if (!file.open(QIODevice::ReadOnly))
            throw ToolError(Core::tr(u"Non riesco a leggere il file {a} ({b})."_s, file.fileName(), file.errorString()));
        QByteArray line = file.readLine(4096);
        // Blanks can be part of a password: only the line break goes.
        if (line.endsWith('\n'))
            line.chop(1);
        // Must follow the removal of '\n': "abc\r\n" first becomes "abc\r", then "abc". In the
        // other order the '\r' would stay in the password.
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    if (qEnvironmentVariableIsSet("VELLMORA_PASSWORD"))
        return qEnvironmentVariable("VELLMORA_PASSWORD");
    if (auto typed = readSecretFromTerminal(Core::tr(u"Password: "_s)))
        return *typed;
    throw ToolError(Core::tr(u"Manca la password: usa --password-file o la variabile VELLMORA_PASSWORD."_s));
}

} // namespace App::Tool
