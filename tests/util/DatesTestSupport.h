// Helpers of the date tests: instants written as ISO text, and a locale and system time zone set for
// the length of a test.
#pragma once

#include "TestSupport.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace fnd {
// Readable dates in failure messages.
inline void PrintTo(const Date& date, std::ostream* os) {
    *os << date.toString().toStdString();
}
} // namespace fnd

namespace datetest {

// "2024-03-01T12:00:00Z" or, without a zone, local time of the system zone.
inline fnd::Date iso(const char* text) {
    QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    EXPECT_TRUE(parsed.isValid()) << text;
    return fnd::Date::fromQDateTime(parsed);
}

// A wall time in a named zone: "2024-03-01T12:00:00" in "Europe/Berlin".
inline fnd::Date wall(const char* text, const char* zone) {
    QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    EXPECT_TRUE(parsed.isValid()) << text;
    parsed.setTimeZone(QTimeZone(QByteArray(zone)));
    return fnd::Date::fromQDateTime(parsed);
}

inline fnd::Calendar calendarIn(const char* zone, const char* locale = "en_US") {
    return fnd::Calendar(fnd::Locale(QString::fromLatin1(locale)),
                         fnd::TimeZone::withName(QString::fromLatin1(zone)).value());
}

// Sets the user's locale and the system time zone (TZ) until the end of the scope.
class ScopedSettings {
public:
    ScopedSettings(const char* locale, const char* zone)
        : hadTz_(qEnvironmentVariableIsSet("TZ"))
        , tz_(qgetenv("TZ")) {
        changeLocale(fnd::Locale(QString::fromLatin1(locale)));
        qputenv("TZ", zone);
        fnd::TimeZone::resetSystemTimeZone();
    }
    ~ScopedSettings() {
        changeLocale(std::nullopt);
        if (hadTz_)
            qputenv("TZ", tz_);
        else
            qunsetenv("TZ");
        fnd::TimeZone::resetSystemTimeZone();
    }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    // As the system does: the new locale, its notification, and what observers do on the main
    // queue in answer (caches of formatters made for the old locale are dropped).
    static void changeLocale(const std::optional<fnd::Locale>& locale) {
        fnd::Locale::setCurrentForTesting(locale);
        fnd::NotificationCenter::defaultCenter().post(
            QString::fromUtf16(fnd::kCurrentLocaleDidChangeNotification));
        testsupport::drainMainQueue();
    }

    bool hadTz_;
    QByteArray tz_;
};

} // namespace datetest
