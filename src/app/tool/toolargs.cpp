/*
 * Splits a command's arguments into "--name value" pairs and plain arguments, and builds password
 * input and line output beside that. The constructor does all the parsing, so a ToolArgs that
 * exists is already free of unknown options and missing values; later lookups only search the
 * pairs. Mistakes are thrown as UsageError.
 */
#include "app/tool/toolargs.h"

#include "core/translations.h"

#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace App::Tool {

ToolArgs::ToolArgs(const QStringList& args, const QStringList& knownOptions)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(u"--"_s)) {
            m_positional.append(a);
            continue;
        }
        if (!knownOptions.contains(a))
            throw UsageError((u"unknown option "_s + a).toStdString());
        if (i + 1 >= args.size())
            throw UsageError((u"missing value for "_s + a).toStdString());
        // The next argument is taken as the value whatever it looks like, and the loop then skips
        // it: "--out a.txt b.db" gives one pair and the plain argument "b.db".
        m_options.append({a, args[++i]});
    }
}

std::optional<QString> ToolArgs::option(const QString& name) const
{
    // Pairs are kept in the order typed, so the first one wins when an option is repeated.
    for (const auto& [key, value] : m_options)
        if (key == name)
            return value;
    return std::nullopt;
}

QString ToolArgs::required(const QString& name) const
{
    const auto v = option(name);
    if (!v)
        throw UsageError((u"missing "_s + name).toStdString());
    return *v;
}

QString readPassword(const ToolArgs& args)
{
    if (const auto file = args.option(u"--password-file"_s)) {
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly))
            throw UsageError(Core::tr(u"Non riesco a leggere il file {a}."_s, *file).toStdString());
        QByteArray bytes = f.readAll();
        // The order matters: "\n" goes first, which uncovers the "\r" of a "\r\n" ending. Blanks
        // stay, as they may belong to the password.
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        return QString::fromUtf8(bytes);
    }
    const QByteArray env = qgetenv("VELLMORA_PASSWORD");
    // A variable set to nothing is treated like one that is not set.
    if (env.isEmpty())
        throw UsageError("password needed: --password-file FILE or VELLMORA_PASSWORD");
    return QString::fromUtf8(env);
}

void printOut(const QString& text)
{
    std::fputs(text.toUtf8().append('\n').constData(), stdout);
}

void printErr(const QString& text)
{
    std::fputs(text.toUtf8().append('\n').constData(), stderr);
}

} // namespace App::Tool
