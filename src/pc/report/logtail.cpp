#include "pc/report/logtail.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Pc::Report {
namespace {

const QString MASK = u"••••"_s;

} // namespace

QString logTail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"(registro non leggibile: "_s + file.errorString() + u')';
    const qint64 length = file.size();
    const bool cut = length > LOG_TAIL_BYTES;
    if (cut && !file.seek(length - LOG_TAIL_BYTES))
        return u"(registro non leggibile: "_s + file.errorString() + u')';
    const QByteArray bytes = file.read(LOG_TAIL_BYTES);
    if (bytes.isNull() && file.error() != QFileDevice::NoError)
        return u"(registro non leggibile: "_s + file.errorString() + u')';
    QString text = QString::fromUtf8(bytes); // malformed sequences become U+FFFD
    if (cut) {
        // The first line is usually cut in the middle.
        const qsizetype newline = text.indexOf(u'\n');
        text = newline < 0 ? QString() : text.mid(newline + 1);
    }
    return scrubSecrets(std::move(text));
}

QString scrubSecrets(QString text)
{
    // A named secret: token=…, "password": "…", chiave: …, Authorization: Bearer …
    static const QRegularExpression named(
        uR"((\b(?:token|password|passwd|pwd|secret|segreto|chiave|key|authorization)\b["']?\s*[:=]\s*["']?(?:bearer\s+)?)([^\s"'&,;]+))"_s,
        QRegularExpression::CaseInsensitiveOption);
    text.replace(named, u"\\1"_s + MASK);
    // Random identifiers and keys are long runs of hexadecimal digits (tokens 32 or 48, the
    // WhatsApp key 64); nothing else in the log is that long.
    static const QRegularExpression hexRun(u"\\b[0-9A-Fa-f]{32,}\\b"_s);
    text.replace(hexRun, MASK);
    return text;
}

} // namespace Pc::Report
