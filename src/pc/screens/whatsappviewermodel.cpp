#include "pc/screens/whatsappviewermodel.h"

#include "core/log.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"
#include "pc/whatsapp/phonenames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Screens {
namespace {

const QString WHATSAPP_FOLDER = u"Backup WhatsApp"_s;
const QString MESSAGES_FOLDER = u"Messaggi chiamate rubrica"_s;
const QString BUSINESS_APP = u"WhatsApp Business"_s;

// Folder names on disk come from safeFolderName(), so a phone's name must go through here before
// it is used in a path.
QString phoneFolder(const QString& backupRoot, const QString& phone)
{
    return QDir(backupRoot).filePath(Settings::PcSettings::safeFolderName(phone));
}

QStringList subfolders(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

QString WaVersion::msgstore() const
{
    return QDir(dir).filePath(u"Databases/msgstore.db.crypt15"_s);
}
QString WaVersion::waDb() const
{
    return QDir(dir).filePath(u"Backups/wa.db.crypt15"_s);
}

QList<WaVersion> findVersions(const QString& backupRoot, const QStringList& phones)
{
    QList<WaVersion> versions;
    for (const QString& phone : phones) {
        const QDir whatsapp(QDir(phoneFolder(backupRoot, phone)).filePath(WHATSAPP_FOLDER));
        for (const QString& app : subfolders(whatsapp.path())) {
            const QDir appDir(whatsapp.filePath(app));
            for (const QString& stamp : subfolders(appDir.path())) {
                WaVersion version{phone, app, stamp, appDir.filePath(stamp)};
                // A version without its message database cannot be opened by the viewer, so it is
                // not offered.
                if (QFileInfo(version.msgstore()).isFile())
                    versions.append(std::move(version));
            }
        }
    }
    // Stamps put the year first and pad with zeros, so comparing text compares time. The sort is
    // stable: versions with equal stamps stay in the order of phones, then of app folders.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const WaVersion& a, const WaVersion& b) { return a.stamp > b.stamp; });
    return versions;
}

QString versionLabel(const WaVersion& version, int phoneCount)
{
    // Anchored only at the start, so anything after the minutes is ignored. A folder name that
    // does not fit is shown unchanged.
    static const QRegularExpression stampRe(uR"(^(\d{4})-(\d\d)-(\d\d) (\d\d)\.(\d\d))"_s);
    QString when = version.stamp;
    if (const auto m = stampRe.match(version.stamp); m.hasMatch())
        when = Core::tr(u"{a} alle {b}"_s, m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1),
                        m.captured(4) + u':' + m.captured(5));
    QString label = version.app;
    if (phoneCount >= 2)
        label += u" ("_s + version.phone + u')';
    return label + u" · "_s + Core::tr(u"backup del {a}"_s, when);
}

WhatsApp::WaArchive::Names phoneNamesFor(const QString& backupRoot, const QString& phone)
{
    // A failure costs only the names: it is logged and the chats can still be opened with an empty
    // set.
    try {
        return WhatsApp::latestPhoneNames(QDir(phoneFolder(backupRoot, phone)).filePath(MESSAGES_FOLDER));
    } catch (const std::exception& e) {
        Core::Log::e(u"Rubrica del telefono non leggibile"_s, e);
        return {};
    }
}

bool nameMatches(const WhatsApp::WaChat& chat, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return false;
    if (chat.name.toLower().contains(q))
        return true;
    QString digits = q;
    digits.removeIf([](QChar c) { return !c.isDigit(); });
    // A query of "+39 333" becomes "39333" and is looked for in the address. "Anna 12" leaves only
    // "12", which is under three digits, so the name alone decides.
    return digits.size() >= 3 && chat.jid.contains(digits);
}

std::optional<QSet<qint64>> matchingChats(const QList<WhatsApp::WaChat>& chats, const QString& query)
{
    if (query.trimmed().isEmpty())
        return std::nullopt;
    QSet<qint64> ids;
    for (const auto& chat : chats)
        if (nameMatches(chat, query))
            ids.insert(chat.id);
    return ids;
}

QList<WhatsApp::WaChat> shownChats(const QList<WhatsApp::WaChat>& chats, const std::optional<QSet<qint64>>& matching,
                                   ChatKind kind)
{
    QList<WhatsApp::WaChat> shown;
    for (const auto& chat : chats) {
        if (matching && !matching->contains(chat.id))
            continue;
        if ((kind == ChatKind::People && chat.group) || (kind == ChatKind::Groups && !chat.group))
            continue;
        shown.append(chat);
    }
    return shown;
}

std::optional<qint64> chatToShow(const QList<WhatsApp::WaChat>& chats, const std::optional<QSet<qint64>>& matching,
                                 const std::optional<qint64>& selected)
{
    // The selection stays when no search is applied, when nothing matches or when it matches
    // itself. With chats 4, 7, 9, matches {7, 9} and 4 selected, the result is 7, the first match
    // in list order.
    if (!matching || matching->isEmpty() || (selected && matching->contains(*selected)))
        return selected;
    for (const auto& chat : chats)
        if (matching->contains(chat.id))
            return chat.id;
    return selected;
}

int groupCount(const QList<WhatsApp::WaChat>& chats)
{
    return static_cast<int>(std::count_if(chats.begin(), chats.end(), [](const auto& c) { return c.group; }));
}

QList<WhatsApp::WaMessage> chatMessages(const WhatsApp::WaArchive& archive, qint64 chatId,
                                        const std::optional<Messages::DateRange>& range)
{
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    if (range) {
        from = range->start.startOfDay();
        // The end day is included by taking the following midnight as the upper bound: a range
        // ending on 5 March gives 6 March at 00:00.
        to = range->end.addDays(1).startOfDay();
    }
    QList<WhatsApp::WaMessage> shown;
    // Messages with no text, no kind label and no media are dropped, as they would show as empty
    // rows.
    for (auto& message : archive.messages(chatId, from, to))
        if (!message.text.isEmpty() || !message.kindLabel().isEmpty() || message.media)
            shown.append(std::move(message));
    return shown;
}

std::optional<QString> mediaFile(const QString& backupRoot, const WaVersion& version, const WhatsApp::WaMessage& message)
{
    if (!message.media || message.media->isEmpty())
        return std::nullopt;
    const QString package = version.app == BUSINESS_APP ? u"com.whatsapp.w4b"_s : u"com.whatsapp"_s;
    const QString base = QDir::cleanPath(
        QDir(phoneFolder(backupRoot, version.phone)).filePath(u"Android/media/"_s + package + u'/' + version.app));
    // The path comes from the phone's database: it must stay inside the media folder.
    const QString relative = QString(*message.media).replace(u'\\', u'/');
    if (relative.startsWith(u'/') || QDir::isAbsolutePath(relative))
        return std::nullopt;
    const QString file = QDir::cleanPath(base + u'/' + relative);
    if (!file.startsWith(base + u'/'))
        return std::nullopt;
    return QDir::toNativeSeparators(file);
}

} // namespace Pc::Screens
