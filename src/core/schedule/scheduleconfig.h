#pragma once
// The automatic-backup schedule that PC and phone keep for each other: when the phone
// backs up, under which conditions, what it includes and how many days of WhatsApp
// backups the PC keeps. Immutable: changes make a new record (copyWith, touched); the
// copy with the later `updated` wins between the two sides. All times are local.
#include "core/isodatetime.h"
#include "core/jsonutil.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <set>

namespace Core::Schedule {

// The fields copyWith may replace; onlyWifi and updated are deliberately absent.
struct ScheduleChanges {
    std::optional<bool> enabled = std::nullopt;
    std::optional<QString> frequency = std::nullopt;
    std::optional<int> hour = std::nullopt;
    std::optional<int> minute = std::nullopt;
    std::optional<std::set<int>> weekdays = std::nullopt;
    std::optional<int> monthDay = std::nullopt;
    std::optional<bool> onlyCharging = std::nullopt;
    std::optional<int> alertAfterDays = std::nullopt;
    std::optional<bool> includeData = std::nullopt;
    std::optional<bool> includeWhatsApp = std::nullopt;
    std::optional<bool> includeMessages = std::nullopt;
    std::optional<int> waKeepDays = std::nullopt;
};

struct ScheduleConfig {
    bool enabled = true;
    QString frequency = QStringLiteral("daily"); // "daily", "weekly", "monthly"; anything else acts as daily
    int hour = 12;
    int minute = 0;
    std::set<int> weekdays = {1}; // 1 = Monday ... 7 = Sunday
    int monthDay = 1;             // always 1..28, so every month has it
    bool onlyWifi = true;
    bool onlyCharging = false;
    int alertAfterDays = 3;
    bool includeData = true;
    bool includeWhatsApp = true;
    bool includeMessages = true;
    int waKeepDays = 0; // 0 = keep all
    std::optional<IsoDateTime> updated;

    // Missing or null keys take the defaults; a key of the wrong JSON type throws
    // VellmoraError (the callers treat the record as unreadable).
    static ScheduleConfig fromJson(const Json& j);
    Json toJson() const;

    ScheduleConfig copyWith(const ScheduleChanges& changes) const;
    // A copy stamped with the current time, passed through the reader's clamping.
    ScheduleConfig touched() const;
    bool olderThan(const ScheduleConfig& other) const;

    // First slot strictly after t / latest slot at or before t, within 63 days.
    std::optional<QDateTime> nextSlot(const QDateTime& t) const;
    std::optional<QDateTime> lastSlot(const QDateTime& t) const;
    bool isDue(const QDateTime& now, const std::optional<QDateTime>& lastSuccess) const;

    QString timeLabel() const; // "07:05"
    QString describe() const;  // "Ogni giorno alle 12:00", translated

    bool operator==(const ScheduleConfig&) const = default;

private:
    bool selects(const QDate& date) const;
    QDateTime slotOn(const QDate& date) const;
};

} // namespace Core::Schedule
