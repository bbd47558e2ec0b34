/*
 * Turns a chat's name into a usable file name and then looks for one not yet taken, trying
 * numbered variants against the disk.
 */
#include "pc/qvchat/exportnaming.h"

#include "pc/qvchat/qvchatreport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

namespace {

constexpr int MAX_NUMBERED_NAMES = 10'000;
// File names hold 255 bytes (UTF-8 on Linux) or 255 UTF-16 units (Windows); the stamp, a
// number and " - report.txt" come after the chat's name.
constexpr qsizetype MAX_NAME_BYTES = 150;

bool refusedInFileName(QChar c)
{
    return c.unicode() < 0x20 || u"\\/:*?\"<>|"_s.contains(c);
}

} // namespace

QString safeChatFileName(const QString& chatName)
{
    QString name = chatName;
    for (QChar& c : name)
        if (refusedInFileName(c))
            c = u'_';
    name = name.trimmed();
    // The limit counts UTF-8 bytes, so the size is measured again after each cut: 200 times "è"
    // (400 bytes) ends at 75 characters. A surrogate pair goes as a whole, so that no half
    // character is left.
    while (name.toUtf8().size() > MAX_NAME_BYTES)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    name = name.trimmed();
    const bool onlyFill = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'_' || c.isSpace(); });
    return onlyFill ? u"chat"_s : name;
}

QString exportStamp(const QDateTime& when)
{
    return when.toString(u"yyyy-MM-dd HH.mm"_s);
}

QString freeExportFile(const QString& folder, const QString& base)
{
    const QDir dir(folder);
    auto inUse = [&](const QString& file) { return QFileInfo::exists(file) || QFileInfo::exists(reportFileFor(file)); };
    QString file = dir.filePath(base + u".qvchat"_s);
    for (int n = 2; inUse(file) && n < MAX_NUMBERED_NAMES; ++n)
        file = dir.filePath(base + u" ("_s + QString::number(n) + u").qvchat"_s);
    return file;
}

} // namespace Pc::Qvchat
