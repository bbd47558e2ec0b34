/*
 * Reads, writes, compares and evaluates one automatic backup schedule. For the timing, selects()
 * picks calendar dates, slotOn() turns a date into a local moment, and nextSlot() and lastSlot()
 * walk day by day using both. isDue() then holds the last success against lastSlot(). The
 * `updated` time orders copies of a schedule: touched() renews it and olderThan() compares it.
 */
#include "core/schedule/scheduleconfig.h"

#include "core/errors.h"
#include "core/records/jsonfields.h"
#include "core/schedule/schedulelabels.h"
#include "core/translations.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Core::Schedule {

namespace {

// Bounds the day-by-day search, which would otherwise never end for a weekday set that matches no
// date, such as an empty one or {9}. A month day from 1 to 28 recurs within 31 days, well inside
// the bound.
constexpr int SEARCH_DAYS = 63;

[[noreturn]] void wrongType(const char* key)
{
    throw VellmoraError(u"Programmazione illeggibile: tipo errato per \"%1\""_s.arg(QString::fromLatin1(key)));
}

int truncated(const Json& value, const char* key)
{
    const auto n = Records::truncatedInt(value);
    if (!n)
        wrongType(key);
    return *n;
}

// An absent or null key leaves `out` alone, so the default already in the struct stands. readInt()
// does the same.
void readBool(const Json& j, const char* key, bool& out)
{
    if (const Json* v = Records::presentField(j, key)) {
        if (!v->is_boolean())
            wrongType(key);
        out = v->get<bool>();
    }
}

void readInt(const Json& j, const char* key, int& out)
{
    if (const Json* v = Records::presentField(j, key))
        out = truncated(*v, key);
}

} // namespace

ScheduleConfig ScheduleConfig::fromJson(const Json& j)
{
    if (!j.is_object())
        throw VellmoraError(u"Programmazione illeggibile: non è un oggetto"_s);
    ScheduleConfig s;
    readBool(j, "enabled", s.enabled);
    if (const Json* v = Records::presentField(j, "frequency")) {
        if (!v->is_string())
            wrongType("frequency");
        s.frequency = fromStd(v->get<std::string>());
    }
    readInt(j, "hour", s.hour);
    readInt(j, "minute", s.minute);
    if (const Json* v = Records::presentField(j, "weekdays")) {
        if (!v->is_array())
            wrongType("weekdays");
        // A given list replaces the default days instead of adding to them; an empty array
        // therefore leaves no day at all.
        s.weekdays.clear();
        for (const Json& day : *v)
            s.weekdays.insert(truncated(day, "weekdays"));
    }
    readInt(j, "monthDay", s.monthDay);
    // Every month has days 1 to 28, so a monthly schedule never skips a month: 31 becomes 28 and 0
    // becomes 1.
    s.monthDay = std::clamp(s.monthDay, 1, 28);
    readBool(j, "onlyWifi", s.onlyWifi);
    readBool(j, "onlyCharging", s.onlyCharging);
    readInt(j, "alertAfterDays", s.alertAfterDays);
    readBool(j, "includeData", s.includeData);
    readBool(j, "includeWhatsApp", s.includeWhatsApp);
    readBool(j, "includeMessages", s.includeMessages);
    readInt(j, "waKeepDays", s.waKeepDays);
    if (const Json* v = Records::presentField(j, "updated")) {
        if (!v->is_string())
            wrongType("updated");
        s.updated = IsoDateTime::parse(fromStd(v->get<std::string>()));
    }
    return s;
}

Json ScheduleConfig::toJson() const
{
    Json j = Json::object();
    j["enabled"] = enabled;
    j["frequency"] = toStd(frequency);
    j["hour"] = hour;
    j["minute"] = minute;
    j["weekdays"] = Json::array();
    for (int day : weekdays) // std::set iterates ascending
        j["weekdays"].push_back(day);
    j["monthDay"] = monthDay;
    j["onlyWifi"] = onlyWifi;
    j["onlyCharging"] = onlyCharging;
    j["alertAfterDays"] = alertAfterDays;
    j["includeData"] = includeData;
    j["includeWhatsApp"] = includeWhatsApp;
    j["includeMessages"] = includeMessages;
    j["waKeepDays"] = waKeepDays;
    if (updated)
        j["updated"] = toStd(updated->toString());
    return j;
}

// `updated` is carried over unchanged; a new time comes from touched(). An empty weekday set in
// the changes counts as given and replaces the old one.
ScheduleConfig ScheduleConfig::copyWith(const ScheduleChanges& c) const
{
    ScheduleConfig s = *this;
    s.enabled = c.enabled.value_or(enabled);
    s.frequency = c.frequency.value_or(frequency);
    s.hour = c.hour.value_or(hour);
    s.minute = c.minute.value_or(minute);
    s.weekdays = c.weekdays.value_or(weekdays);
    s.monthDay = c.monthDay.value_or(monthDay);
    s.onlyCharging = c.onlyCharging.value_or(onlyCharging);
    s.alertAfterDays = c.alertAfterDays.value_or(alertAfterDays);
    s.includeData = c.includeData.value_or(includeData);
    s.includeWhatsApp = c.includeWhatsApp.value_or(includeWhatsApp);
    s.includeMessages = c.includeMessages.value_or(includeMessages);
    s.waKeepDays = c.waKeepDays.value_or(waKeepDays);
    return s;
}

ScheduleConfig ScheduleConfig::touched() const
{
    // The round trip through JSON applies the rules of fromJson() too, so a month day outside 1 to
    // 28 comes back clamped.
    Json j = toJson();
    j["updated"] = toStd(IsoDateTime::now().toString());
    return fromJson(j);
}

// A schedule without a time is older than one that has it. Equal times, or none on either side,
// give false, so neither copy replaces the other.
bool ScheduleConfig::olderThan(const ScheduleConfig& other) const
{
    if (!other.updated)
        return false;
    return !updated || *other.updated > *updated;
}

bool ScheduleConfig::selects(const QDate& date) const
{
    // QDate counts Monday as 1 and Sunday as 7, and `weekdays` uses the same numbers. A frequency
    // that is neither weekly nor monthly selects each date, as a daily one.
    if (frequency == u"weekly"_s)
        return weekdays.contains(date.dayOfWeek());
    if (frequency == u"monthly"_s)
        return date.day() == monthDay;
    return true;
}

QDateTime ScheduleConfig::slotOn(const QDate& date) const
{
    // Out-of-range hours or minutes from a peer carry into the next days, as a
    // calendar constructor with overflowing fields would.
    const qint64 total = qint64(hour) * 60 + minute;
    // Rounds down for negative totals as well, where plain division would round towards zero and
    // leave a negative rest that QTime rejects. Hour 25, minute 30 is 1530 minutes: one day on, at
    // 01:30. Hour -1, minute 0 is -60: one day back, with rest 1380, at 23:00.
    const qint64 days = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
    const int rest = static_cast<int>(total - days * 1440);
    const QDate day = date.addDays(days);
    QDateTime slot(day, QTime(rest / 60, rest % 60), Qt::LocalTime);
    if (!slot.isValid()) // the wall-clock time is skipped by a DST change: take the moment after it
        slot = QDateTime(day, QTime(0, 0), Qt::LocalTime).addSecs(qint64(rest) * 60);
    return slot;
}

std::optional<QDateTime> ScheduleConfig::nextSlot(const QDateTime& t) const
{
    if (!enabled)
        return std::nullopt;
    for (int i = 0; i < SEARCH_DAYS; ++i) {
        const QDate date = t.date().addDays(i);
        if (!selects(date))
            continue;
        const QDateTime candidate = slotOn(date);
        // Strictly later than t, while lastSlot() accepts t itself, so a slot falling exactly on t
        // counts as the last one and not as the next.
        if (candidate > t)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QDateTime> ScheduleConfig::lastSlot(const QDateTime& t) const
{
    if (!enabled)
        return std::nullopt;
    for (int i = 0; i < SEARCH_DAYS; ++i) {
        const QDate date = t.date().addDays(-i);
        if (!selects(date))
            continue;
        const QDateTime candidate = slotOn(date);
        if (candidate <= t)
            return candidate;
    }
    return std::nullopt;
}

// Only the latest slot matters, so several missed ones make a single backup due. With a daily slot
// at 21:00 and a success yesterday at 21:05, nothing is due at 20:00 today, but a backup is from
// 21:00 on. Without any success, one past slot is enough.
bool ScheduleConfig::isDue(const QDateTime& now, const std::optional<QDateTime>& lastSuccess) const
{
    const auto slot = lastSlot(now);
    if (!slot)
        return false;
    return !lastSuccess || *lastSuccess < *slot;
}

QString ScheduleConfig::timeLabel() const
{
    return clockLabel(hour, minute);
}

QString ScheduleConfig::describe() const
{
    if (!enabled)
        return tr(u"Backup automatico disattivato"_s);
    // The branches follow selects(), so an unknown frequency is also described as daily.
    if (frequency == u"weekly"_s) {
        QStringList names;
        for (int day : weekdays)
            if (day >= 1 && day <= 7) // a peer's out-of-range day has no name; leave it out
                names << weekdayName(day);
        return tr(u"Ogni settimana ({a}) alle {b}"_s, names.join(u", "_s), timeLabel());
    }
    if (frequency == u"monthly"_s)
        return tr(u"Ogni mese, il giorno {a}, alle {b}"_s, monthDay, timeLabel());
    return tr(u"Ogni giorno alle {a}"_s, timeLabel());
}

} // namespace Core::Schedule
