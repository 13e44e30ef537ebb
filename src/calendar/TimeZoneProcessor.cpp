#include "calendar/TimeZoneProcessor.h"

#include "platform/foundation/Codec.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <mutex>
#include <unicode/strenum.h>
#include <unicode/timezone.h>

namespace {

int readInt32(const QByteArray& b, qsizetype at) {
    const auto u = static_cast<quint32>(static_cast<quint8>(b[at])) |
                   (static_cast<quint32>(static_cast<quint8>(b[at + 1])) << 8) |
                   (static_cast<quint32>(static_cast<quint8>(b[at + 2])) << 16) |
                   (static_cast<quint32>(static_cast<quint8>(b[at + 3])) << 24);
    return static_cast<qint32>(u);
}

int readUInt16(const QByteArray& b, qsizetype at) {
    return static_cast<quint8>(b[at]) | (static_cast<quint8>(b[at + 1]) << 8);
}

QString readName(const QByteArray& b, qsizetype at) {
    QString name;
    for (int i = 0; i < 32; ++i) {
        const int unit = readUInt16(b, at + 2 * i);
        if (unit == 0)
            break;
        name.append(QChar(static_cast<char16_t>(unit)));
    }
    return name;
}

ActiveSyncTimeZoneBlob::SystemTime readSystemTime(const QByteArray& b, qsizetype at) {
    ActiveSyncTimeZoneBlob::SystemTime t;
    t.year = readUInt16(b, at);
    t.month = readUInt16(b, at + 2);
    t.dayOfWeek = readUInt16(b, at + 4);
    t.day = readUInt16(b, at + 6);
    t.hour = readUInt16(b, at + 8);
    t.minute = readUInt16(b, at + 10);
    t.second = readUInt16(b, at + 12);
    t.milliseconds = readUInt16(b, at + 14);
    return t;
}

bool systemTimeInRange(const ActiveSyncTimeZoneBlob::SystemTime& t) {
    if (t.month == 0)
        return true;
    return t.month <= 12 && t.dayOfWeek <= 6 && t.day >= 1 && t.day <= 31 && t.hour <= 23 && t.minute <= 59 &&
           t.second <= 59 && t.milliseconds <= 999 && (t.year != 0 || t.day <= 5);
}

// The local date-time (as milliseconds of a UTC clock) at which the rule fires in `year`.
std::optional<qint64> localRuleTime(const ActiveSyncTimeZoneBlob::SystemTime& t, int year) {
    QDate date;
    if (t.year != 0) {
        date = QDate(year, t.month, t.day);
    } else {
        const QDate first(year, t.month, 1);
        // Qt: Monday 1 .. Sunday 7; the blob: Sunday 0 .. Saturday 6.
        const int firstWeekday = first.dayOfWeek() % 7;
        int day = 1 + (t.dayOfWeek - firstWeekday + 7) % 7 + 7 * (t.day - 1);
        while (day > first.daysInMonth())
            day -= 7;
        date = QDate(year, t.month, day);
    }
    if (!date.isValid())
        return std::nullopt;
    const qint64 days = QDate(1970, 1, 1).daysTo(date);
    return days * 86400000 + ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.milliseconds;
}

int utcYear(fnd::Date date) {
    return date.toQDateTime().date().year();
}

int zoneOffsetAt(const fnd::TimeZone& zone, fnd::Date date) {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.icu().getOffset(date.toUDate(), false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000 : INT32_MIN;
}

std::mutex gZoneCacheLock;
QHash<QString, QString>& zoneCache() {
    static QHash<QString, QString> cache;
    return cache;
}

} // namespace

std::optional<ActiveSyncTimeZoneBlob> ActiveSyncTimeZoneBlob::fromBytes(const QByteArray& b) {
    if (b.size() != kSize)
        return std::nullopt;
    ActiveSyncTimeZoneBlob blob;
    blob.bias = readInt32(b, 0);
    blob.standardName = readName(b, 4);
    blob.standardDate = readSystemTime(b, 68);
    blob.standardBias = readInt32(b, 84);
    blob.daylightName = readName(b, 88);
    blob.daylightDate = readSystemTime(b, 152);
    blob.daylightBias = readInt32(b, 168);
    const auto biasOk = [](int minutes) { return minutes >= -1440 && minutes <= 1440; };
    if (!biasOk(blob.bias) || !biasOk(blob.standardBias) || !biasOk(blob.daylightBias) ||
        !biasOk(blob.bias + blob.standardBias) || !biasOk(blob.bias + blob.daylightBias) ||
        !systemTimeInRange(blob.standardDate) || !systemTimeInRange(blob.daylightDate))
        return std::nullopt;
    return blob;
}

std::optional<ActiveSyncTimeZoneBlob> ActiveSyncTimeZoneBlob::fromBase64(const QString& text) {
    const auto bytes = fnd::base64Decode(text.trimmed().toLatin1());
    if (!bytes)
        return std::nullopt;
    return fromBytes(*bytes);
}

std::vector<std::pair<fnd::Date, int>> ActiveSyncTimeZoneBlob::transitionsInYear(int year) const {
    std::vector<std::pair<fnd::Date, int>> result;
    if (!hasDaylightSavingTime())
        return result;
    const auto start = localRuleTime(daylightDate, year);
    const auto end = localRuleTime(standardDate, year);
    if (!start || !end)
        return result;
    // The start is given in standard time, the end in daylight time.
    result.emplace_back(fnd::Date::fromMSecsSinceEpoch(*start - standardOffsetSeconds() * 1000LL),
                        daylightOffsetSeconds());
    result.emplace_back(fnd::Date::fromMSecsSinceEpoch(*end - daylightOffsetSeconds() * 1000LL),
                        standardOffsetSeconds());
    std::sort(result.begin(), result.end());
    return result;
}

int ActiveSyncTimeZoneBlob::offsetAt(fnd::Date date) const {
    const auto transitions = transitionsInYear(utcYear(date));
    if (transitions.size() != 2)
        return standardOffsetSeconds();
    if (date < transitions[0].first)
        return transitions[1].second; // the offset the year ends with holds until the first change
    if (date < transitions[1].first)
        return transitions[0].second;
    return transitions[1].second;
}

namespace TimeZoneProcessor {

bool zoneMatchesBlobInYear(const fnd::TimeZone& zone, const ActiveSyncTimeZoneBlob& blob, int year) {
    std::vector<fnd::Date> probes;
    const auto transitions = blob.transitionsInYear(year);
    for (const auto& [when, offset] : transitions) {
        probes.push_back(when.addingTimeInterval(-3600));
        probes.push_back(when.addingTimeInterval(3600));
    }
    probes.push_back(fnd::Date::fromQDateTime(QDateTime(QDate(year, 1, 15), QTime(12, 0), Qt::UTC)));
    probes.push_back(fnd::Date::fromQDateTime(QDateTime(QDate(year, 7, 15), QTime(12, 0), Qt::UTC)));
    for (const fnd::Date probe : probes) {
        if (zoneOffsetAt(zone, probe) != blob.offsetAt(probe))
            return false;
    }
    return true;
}

QString timezoneFromb64TimeZoneString(const QString& base64) {
    {
        std::lock_guard lock(gZoneCacheLock);
        const auto it = zoneCache().constFind(base64);
        if (it != zoneCache().constEnd())
            return *it;
    }
    QString answer;
    if (const auto blob = ActiveSyncTimeZoneBlob::fromBase64(base64)) {
        const int year = utcYear(fnd::Date::now());
        const auto matches = [&](const QString& name) {
            const auto zone = fnd::TimeZone::withName(name);
            return zone && zoneMatchesBlobInYear(*zone, *blob, year);
        };
        if (!blob->standardName.isEmpty()) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString id;
            icu::TimeZone::getIDForWindowsID(
                icu::UnicodeString(reinterpret_cast<const UChar*>(blob->standardName.utf16()),
                                   static_cast<int32_t>(blob->standardName.size())),
                nullptr, id, status);
            const QString name = U_SUCCESS(status) && !id.isEmpty()
                                     ? QString(reinterpret_cast<const QChar*>(id.getBuffer()), id.length())
                                     : QString();
            if (!name.isEmpty() && matches(name))
                answer = name;
        }
        if (answer.isNull()) {
            const QString device = fnd::TimeZone::localTimeZone().name();
            if (matches(device))
                answer = device;
        }
        if (answer.isNull()) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createTimeZoneIDEnumeration(
                UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
            while (ids && U_SUCCESS(status)) {
                const icu::UnicodeString* id = ids->snext(status);
                if (!id || U_FAILURE(status))
                    break;
                const QString name(reinterpret_cast<const QChar*>(id->getBuffer()), id->length());
                if (matches(name)) {
                    answer = name;
                    break;
                }
            }
        }
    }
    std::lock_guard lock(gZoneCacheLock);
    if (zoneCache().size() >= 256) // bounded: blobs come from servers
        zoneCache().clear();
    zoneCache().insert(base64, answer);
    return answer;
}

} // namespace TimeZoneProcessor
