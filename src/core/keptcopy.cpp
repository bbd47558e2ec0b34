/*
 * Keeps a limited number of dated copies of a file's bytes beside it. The bytes are compared with
 * the newest copy, written under an unused name, and only then are the oldest copies removed. Age
 * is read from the names alone, so their format must keep sorting by time.
 */
#include "core/keptcopy.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Core {

namespace {

const QString COPY_SUFFIX = u".bak"_s;

// The kept copies of `path`, oldest first (the dated names sort by time).
QStringList keptCopies(const QFileInfo& file)
{
    return QDir(file.absolutePath())
        .entryList({file.fileName() + u".*"_s + COPY_SUFFIX}, QDir::Files | QDir::Hidden, QDir::Name);
}

// A copy that cannot be opened reads as empty, so it does not match any non-empty content and a
// new copy is made.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString freeCopyName(const QFileInfo& file)
{
    // A counter of fixed width, so that copies made within one millisecond still sort by age.
    const QString stem = file.absoluteFilePath() + u'.'
                         + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmsszzz"_s);
    QString name;
    // The empty name forces a first pass, which tries "-001"; the counter rises while the name is
    // taken.
    for (int n = 1; name.isEmpty() || QFileInfo::exists(name); ++n)
        name = stem + u'-' + u"%1"_s.arg(n, 3, 10, QLatin1Char('0')) + COPY_SUFFIX;
    return name;
}

} // namespace

QString keepCopyOfPartlyReadFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo file(path);
    const QDir folder(file.absolutePath());
    QStringList copies = keptCopies(file);
    if (!copies.isEmpty() && contentOf(folder.filePath(copies.last())) == bytes)
        return {};
    const QString copy = freeCopyName(file);
    try {
        writeFileAtomically(copy, bytes, FileAccess::OwnerOnly);
    } catch (const FileSystemError& e) {
        Log::e(u"Copia del file originale non riuscita: "_s + QDir::toNativeSeparators(copy), e);
        return {};
    }
    Log::i(u"Copia del file originale conservata: "_s + QDir::toNativeSeparators(copy));
    // Listed again to include the new copy: with four copies and a limit of three, only index 0,
    // the oldest, goes.
    copies = keptCopies(file);
    for (qsizetype i = 0; i + MAX_KEPT_COPIES < copies.size(); ++i)
        QFile::remove(folder.filePath(copies[i]));
    return copy;
}

} // namespace Core
