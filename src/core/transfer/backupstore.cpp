/*
 * Turns any text into a folder name the backup store can use, and converts between local times and
 * dated folder names. safeFolderName does the rewriting; keepsFolderName predicts that a rewrite
 * would change nothing, so the two must stay in step, and both judge characters through
 * isUnsafeCharacter. parseStamp reads back what stampOf writes, to the minute.
 */
#include "core/transfer/backupstore.h"

#include "platform/devicenames.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

constexpr char16_t DEL = 0x7f;
constexpr char16_t REPLACEMENT_CHARACTER = 0xfffd;

bool isUnsafeCharacter(char16_t c)
{
    switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?': case u'*':
        return true;
    default:
        return c < 0x20 || c == DEL || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) ||
               c == REPLACEMENT_CHARACTER;
    }
}

} // namespace

QString safeFolderName(const QString& name)
{
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i; // a whole pair is one ordinary character
            continue;
        }
        // Surrogates that get here are unpaired, since pairs were stepped over above. One unit
        // replaces one unit, so size and index stay valid.
        if (c.isSurrogate() || isUnsafeCharacter(c.unicode()))
            out[i] = u'_';
    }
    out = out.trimmed();
    // Dots and blanks may alternate: "a. ." shrinks to "a", and ".." ends up empty.
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    // Comes last because trimming can lay bare a device name: " CON" matches only once it is
    // "CON".
    return Platform::reservesDeviceNames() ? avoidReservedDeviceName(out) : out;
}

bool keepsFolderName(QStringView name)
{
    if (name.isEmpty() || name.front().isSpace() || name.back().isSpace() || name.back() == u'.' ||
        Platform::reservesDeviceNames())
        return false;
    for (const QChar c : name) {
        if (c.isSurrogate() || isUnsafeCharacter(c.unicode()))
            return false;
    }
    return true;
}

QString avoidReservedDeviceName(const QString& name)
{
    // A dot or the end must follow the device name, so "COM10" and "CONSOLE" do not match.
    static const QRegularExpression reserved(uR"(^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]) *(\.|$))"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch() ? u'_' + name : name;
}

bool isSpecialFolder(const QString& topLevelName)
{
    return topLevelName == WHATSAPP_FOLDER || topLevelName == MESSAGES_FOLDER || topLevelName == APPS_FOLDER ||
           topLevelName == REMOVED_DUPLICATES_FOLDER;
}

QString stampOf(const QDateTime& local) { return local.toString(u"yyyy-MM-dd HH.mm"_s); }

std::optional<QDateTime> parseStamp(const QString& folderName)
{
    // Anchored at the start only, so text after the minutes is ignored.
    static const QRegularExpression re(uR"(^(\d{4})-(\d\d)-(\d\d) (\d\d)\.(\d\d))"_s);
    const auto m = re.match(folderName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace Core::Transfer
