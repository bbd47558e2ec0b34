#pragma once
// A local wall-clock date and time as the stored records and the peers write it:
// ISO 8601 without zone, with milliseconds and, when a peer sent them, microseconds.
// QDateTime stops at milliseconds, so the extra three digits are carried beside it
// to write a peer's value back unchanged and to compare it exactly.
#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

namespace Core {

class IsoDateTime {
public:
    IsoDateTime() = default;
    explicit IsoDateTime(QDateTime local, int extraMicros = 0);

    static IsoDateTime now();
    // Accepts "2025-03-05T18:04:09.123456", a blank instead of "T", fewer fields
    // (date only, no seconds) and a zone ("Z", "+01:00"), which is turned into local time.
    static std::optional<IsoDateTime> parse(const QString& text);

    const QDateTime& dateTime() const { return m_time; }
    int extraMicros() const { return m_extraMicros; }
    bool isValid() const { return m_time.isValid(); }

    // 2025-03-05T18:04:09.123, or ...09.123456 when the microseconds are not zero.
    QString toString() const;

    std::strong_ordering operator<=>(const IsoDateTime& other) const;
    bool operator==(const IsoDateTime& other) const { return (*this <=> other) == 0; }

private:
    QDateTime m_time;
    int m_extraMicros = 0; // 0..999, below the milliseconds of m_time
};

// An instant as Qt::ISODateWithMs writes it in UTC ("2025-03-05T17:04:09.123Z"), at a
// fraction of QDateTime's cost: the phone writes one for every file it offers.
QString utcIsoText(const QDateTime& instant);
// The instant of a text in exactly that form, read without QDateTime's general parser;
// none for any other text (which the general parser may still read).
std::optional<QDateTime> parseUtcIsoText(QStringView text);

} // namespace Core
