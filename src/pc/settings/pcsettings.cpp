#include "pc/settings/pcsettings.h"

#include "core/appdatadir.h"
#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/fspath.h"
#include "core/log.h"
#include "core/records/jsonfields.h"
#include "core/seriallock.h"
#include "core/settingsfile.h"
#include "core/transfer/backupstore.h"
#include "platform/os/removablevolume.h"
#include "platform/os/volumeid.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <memory>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::FolderChoice;
using Core::Records::PairedDevice;
using Core::Schedule::ScheduleConfig;

namespace Pc::Settings {

namespace {

const QString APP_FOLDER = u"Vellmora+"_s;

// Throws in every case, and [[noreturn]] says so: the code after a failed type check can rely on
// the type without an else branch.
[[noreturn]] void wrongType(const char* key)
{
    throw Core::VellmoraError(u"tipo errato per \"%1\""_s.arg(QString::fromLatin1(key)));
}

// A field that is not there gives nothing, while one of another type throws and so ends the whole
// read at that key.
std::optional<QString> optText(const Json& j, const char* key)
{
    const Json* v = Core::Records::presentField(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key);
    return Core::fromStd(v->get<std::string>());
}

const Json* optObject(const Json& j, const char* key)
{
    const Json* v = Core::Records::presentField(j, key);
    if (v && !v->is_object())
        wrongType(key);
    return v;
}

// Reads the keys in file order into `s`; throws at the first unreadable key, leaving the
// keys read before it in place.
void readInto(PcSettings& s, const Json& j)
{
    if (!j.is_object())
        throw Core::VellmoraError(u"il contenuto non è un oggetto JSON"_s);
    s.backupFolder = optText(j, "backupFolder");
    s.receiveFolder = optText(j, "receiveFolder");
    if (const Json* phones = Core::Records::presentField(j, "pairedPhones")) {
        if (!phones->is_array())
            wrongType("pairedPhones");
        QList<PairedDevice> list;
        for (const Json& item : *phones)
            list << PairedDevice::fromJson(item);
        s.pairedPhones = list;
    }
    if (const Json* v = Core::Records::presentField(j, "autostart")) {
        if (!v->is_boolean())
            wrongType("autostart");
        s.autostart = v->get<bool>();
    }
    if (const Json* v = Core::Records::presentField(j, "autostartOffered")) {
        if (!v->is_boolean())
            wrongType("autostartOffered");
        s.autostartOffered = v->get<bool>();
    }
    if (const Json* v = optObject(j, "lastBackup"))
        s.lastBackup = *v;
    s.waKeyProtected = optText(j, "waKeyProtected");
    if (const Json* v = Core::Records::presentField(j, "schedule"))
        s.schedule = ScheduleConfig::fromJson(*v);

    // Older files kept one WhatsApp keep-days value for all phones.
    const Json* oldKeep = Core::Records::presentField(j, "whatsappKeepDays");
    if (oldKeep && !Core::Records::presentField(j, "scheduleByPhone"))
        if (const auto days = Core::Records::truncatedInt(*oldKeep))
            s.schedule = s.schedule.copyWith({.waKeepDays = *days});

    if (const Json* map = optObject(j, "scheduleByPhone"))
        for (const auto& [fingerprint, value] : map->items())
            s.scheduleByPhone.insert(Core::fromStd(fingerprint), ScheduleConfig::fromJson(value));
    if (const Json* map = optObject(j, "phoneFolders"))
        for (const auto& [fingerprint, value] : map->items())
            s.phoneFolders.insert(Core::fromStd(fingerprint), FolderChoice::fromJson(value));
    if (const Json* map = optObject(j, "lastDoneByPhone"))
        for (const auto& [fingerprint, value] : map->items())
            if (const auto when = value.is_string() ? Core::IsoDateTime::parse(Core::fromStd(value.get<std::string>()))
                                                    : std::nullopt)
                s.lastDoneByPhone.insert(Core::fromStd(fingerprint), *when);
    s.backupVolume = optText(j, "backupVolume");
    if (const Json* plan = optObject(j, "storeCheck"))
        s.storeCheck = StoreCheck::StoreCheckPlan::fromJson(*plan);
    if (const Json* map = optObject(j, "waKeysByPhone"))
        for (const auto& [phone, value] : map->items())
            if (value.is_string())
                s.waKeysByPhone.insert(Core::fromStd(phone), Core::fromStd(value.get<std::string>()));
}

const QString UNREADABLE = u"Impostazioni del PC illeggibili, uso quelle predefinite"_s;

Json textOrNull(const std::optional<QString>& v)
{
    return v ? Json(Core::toStd(*v)) : Json(nullptr);
}

// The absolute path is the key, so a relative and an absolute spelling of one file share a lock.
// The table has no protection of its own: call this from one thread.
Core::SerialLock& saveLockFor(const QString& path)
{
    // The locks live as long as the process. They sit behind pointers because the hash may move
    // its values when it grows, while a save still holds the reference returned here.
    static QHash<QString, std::shared_ptr<Core::SerialLock>> locks;
    auto& slot = locks[QFileInfo(path).absoluteFilePath()];
    if (!slot)
        slot = std::make_shared<Core::SerialLock>();
    return *slot;
}

} // namespace

// The result has no file path, so calling save() on it throws.
PcSettings PcSettings::fromJson(const Json& j)
{
    PcSettings s;
    Core::readSettingsLogged(UNREADABLE, [&] { readInto(s, j); });
    return s;
}

QCoro::Task<PcSettings> PcSettings::load()
{
    const QString path = QDir(Core::appDataDir()).filePath(QString::fromLatin1(FILE_NAME));
    co_return co_await loadFrom(path);
}

QCoro::Task<PcSettings> PcSettings::loadFrom(QString filePath)
{
    PcSettings s;
    Core::readSettingsFile(filePath, UNREADABLE, [&s](const Json& j) { readInto(s, j); });
    // Set even when the reading failed, so that a record holding defaults can still be saved to
    // this file.
    s.m_filePath = filePath;
    co_return s;
}

Json PcSettings::toJson() const
{
    Json j = Json::object();
    j["backupFolder"] = textOrNull(backupFolder);
    j["receiveFolder"] = textOrNull(receiveFolder);
    j["pairedPhones"] = Json::array();
    for (const PairedDevice& d : pairedPhones)
        j["pairedPhones"].push_back(d.toJson());
    j["autostart"] = autostart;
    if (autostartOffered) // absent until asked, as in the files of earlier versions
        j["autostartOffered"] = true;
    j["lastBackup"] = lastBackup.value_or(Json(nullptr));
    j["waKeyProtected"] = textOrNull(waKeyProtected);
    j["schedule"] = schedule.toJson();
    j["scheduleByPhone"] = Json::object();
    for (auto it = scheduleByPhone.cbegin(); it != scheduleByPhone.cend(); ++it)
        j["scheduleByPhone"][Core::toStd(it.key())] = it.value().toJson();
    j["phoneFolders"] = Json::object();
    for (auto it = phoneFolders.cbegin(); it != phoneFolders.cend(); ++it)
        j["phoneFolders"][Core::toStd(it.key())] = it.value().toJson();
    j["lastDoneByPhone"] = Json::object();
    for (auto it = lastDoneByPhone.cbegin(); it != lastDoneByPhone.cend(); ++it)
        j["lastDoneByPhone"][Core::toStd(it.key())] = Core::toStd(it.value().toString());
    if (backupVolume)
        j["backupVolume"] = Core::toStd(*backupVolume);
    if (storeCheck != StoreCheck::StoreCheckPlan{})
        j["storeCheck"] = storeCheck.toJson();
    if (!waKeysByPhone.isEmpty()) { // absent until a phone has a key of its own, as in older files
        j["waKeysByPhone"] = Json::object();
        for (auto it = waKeysByPhone.cbegin(); it != waKeysByPhone.cend(); ++it)
            j["waKeysByPhone"][Core::toStd(it.key())] = Core::toStd(it.value());
    }
    return j;
}

QCoro::Task<void> PcSettings::save() const
{
    // Take the content now: the record may change while an earlier save is still
    // being written, and this object may be gone when the turn comes.
    const QString path = m_filePath;
    if (path.isEmpty())
        throw Core::VellmoraError(u"Impostazioni non ancora caricate"_s);
    const QByteArray bytes = Core::dumpJson(toJson());
    // The turn is held until the coroutine ends and so covers the worker's write as well;
    // releasing it earlier would let two writes of the same file overlap.
    auto turn = co_await saveLockFor(path).acquire();
    // A named future: GCC 12 destroys a lambda temporary inside co_await twice.
    auto writing = QtConcurrent::run([path, bytes]() -> std::optional<Core::FileSystemError> {
        // The worker hands the error back as a value, and it is thrown again after the wait, so
        // the caller catches a FileSystemError of its own type.
        try {
            QDir().mkpath(QFileInfo(path).absolutePath());
            Core::writeFileAtomically(path, bytes, Core::FileAccess::OwnerOnly);
            return std::nullopt;
        } catch (const Core::FileSystemError& e) {
            return e;
        }
    });
    const auto error = co_await writing;
    if (error)
        throw *error;
}

// A phone's own schedule replaces the shared one as a whole; single fields are not merged.
ScheduleConfig PcSettings::scheduleFor(const QString& fingerprint) const
{
    return scheduleByPhone.value(fingerprint, schedule);
}

// Goes from a backup folder's name back to its phone by making each alias into a folder name and
// comparing. The first match in pairing order wins; a folder that matches no paired phone gets the
// shared value.
int PcSettings::whatsappKeepDaysFor(const QString& phoneFolderName) const
{
    for (const PairedDevice& phone : pairedPhones)
        if (safeFolderName(phone.alias) == phoneFolderName)
            return scheduleFor(phone.fingerprint).waKeepDays;
    return schedule.waKeepDays;
}

QString PcSettings::safeFolderName(const QString& name)
{
    return Core::Transfer::safeFolderName(name);
}

QString PcSettings::defaultBackupFolder()
{
    // QDir::homePath() is USERPROFILE on Windows and HOME elsewhere.
    QString home = QDir::homePath();
    if (home.isEmpty())
        home = QDir::rootPath();
    return QDir(home).filePath(APP_FOLDER);
}

// Gives just the path, under Downloads or else Documents; creating it is left to ensureFolder.
QCoro::Task<QString> PcSettings::defaultReceiveFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    co_return QDir(base).filePath(APP_FOLDER);
}

QCoro::Task<QString> PcSettings::ensureFolder(QString path, std::optional<QString> volume)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (Platform::isVolumeMissing(absolute))
        throw Core::VolumeMissingError(u"Disco non collegato"_s, path);
    if (volume) {
        const auto found = Platform::volumeIdOf(absolute);
        if (found && *found != *volume)
            throw Core::VolumeMissingError(u"Disco non collegato"_s, path);
    }
    std::error_code ec;
    std::filesystem::create_directories(Core::toFsPath(absolute), ec);
    if (ec || !QFileInfo(absolute).isDir())
        throw Core::FileSystemError(QString::fromStdString(ec ? ec.message() : std::string("not a directory")), path,
                                    ec.value());
    co_return absolute;
}

} // namespace Pc::Settings
