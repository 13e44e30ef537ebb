#include "platform/foundation/TimeZone.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace time_zone_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

Date iso(const char* text) {
    return Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs));
}

TimeZone zone(const char* name) {
    return TimeZone::withName(QString::fromLatin1(name)).value();
}

// Restores TZ and the detected system zone after a test that changes them.
class SystemZone : public testing::Test {
protected:
    SystemZone()
        : hadTz_(qEnvironmentVariableIsSet("TZ"))
        , tz_(qgetenv("TZ")) {}
    ~SystemZone() override {
        if (hadTz_)
            qputenv("TZ", tz_);
        else
            qunsetenv("TZ");
        TimeZone::resetSystemTimeZone();
    }

private:
    bool hadTz_;
    QByteArray tz_;
};

} // namespace

TEST(TimeZone, KnownNamesOnly) {
    for (const char* name : {"Europe/Berlin", "America/New_York", "GMT", "UTC", "US/Pacific"})
        EXPECT_EQ(zone(name).name(), QLatin1String(name));
    for (const char* name : {"", "Mars/Olympus_Mons", "Europe/Berln", "Etc/Unknown"})
        EXPECT_FALSE(TimeZone::withName(QString::fromLatin1(name)).has_value()) << name;
}

TEST(TimeZone, OffsetsAndDaylightSavingTimeFollowTheDate) {
    struct Case {
        const char* zone;
        const char* date;
        int seconds;
        bool dst;
        const char* abbreviation;
    };
    const Case cases[] = {
        {"Europe/Berlin", "2024-01-15T12:00:00Z", 3600, false, "GMT+1"},
        {"Europe/Berlin", "2024-07-15T12:00:00Z", 7200, true, "GMT+2"},
        {"America/New_York", "2024-01-15T12:00:00Z", -18000, false, "EST"},
        {"America/New_York", "2024-07-15T12:00:00Z", -14400, true, "EDT"},
        {"Australia/Sydney", "2024-01-15T12:00:00Z", 39600, true, "GMT+11"},
        {"Asia/Kolkata", "2024-07-15T12:00:00Z", 19800, false, "GMT+5:30"},
        {"GMT", "2024-07-15T12:00:00Z", 0, false, "GMT"},
    };
    for (const Case& c : cases) {
        const TimeZone tz = zone(c.zone);
        const Date date = iso(c.date);
        EXPECT_EQ(tz.secondsFromGMT(date), c.seconds) << c.zone << ' ' << c.date;
        EXPECT_EQ(tz.isDaylightSavingTime(date), c.dst) << c.zone << ' ' << c.date;
        EXPECT_EQ(tz.daylightSavingTimeOffset(date), c.dst ? 3600.0 : 0.0) << c.zone << ' ' << c.date;
        EXPECT_EQ(tz.abbreviation(date), QLatin1String(c.abbreviation)) << c.zone << ' ' << c.date;
    }
}

TEST(TimeZone, NextTransitionIsTheNextClockChange) {
    const TimeZone berlin = zone("Europe/Berlin");
    const auto spring = berlin.nextDaylightSavingTimeTransition(iso("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(spring.has_value());
    EXPECT_EQ(*spring, iso("2024-03-31T01:00:00Z"));
    // Strictly after: asking at the transition itself gives the following one.
    EXPECT_EQ(berlin.nextDaylightSavingTimeTransition(*spring), iso("2024-10-27T01:00:00Z"));

    EXPECT_FALSE(TimeZone::gmt().nextDaylightSavingTimeTransition(iso("2024-01-01T00:00:00Z")).has_value());
    EXPECT_FALSE(TimeZone::withSecondsFromGMT(3600)->nextDaylightSavingTimeTransition().has_value());
}

TEST(TimeZone, FixedOffsetsAreNamedByOffsetAndBounded) {
    const auto plusOne = TimeZone::withSecondsFromGMT(3600);
    ASSERT_TRUE(plusOne.has_value());
    EXPECT_EQ(plusOne->name(), u"GMT+0100"_s);
    EXPECT_EQ(plusOne->secondsFromGMT(iso("2024-07-15T12:00:00Z")), 3600);
    EXPECT_FALSE(plusOne->isDaylightSavingTime(iso("2024-07-15T12:00:00Z")));

    const auto india = TimeZone::withSecondsFromGMT(-(5 * 3600 + 30 * 60));
    ASSERT_TRUE(india.has_value());
    EXPECT_EQ(india->name(), u"GMT-0530"_s);
    EXPECT_EQ(india->secondsFromGMT(), -19800);

    EXPECT_EQ(TimeZone::withSecondsFromGMT(0)->name(), u"GMT"_s);
    EXPECT_TRUE(TimeZone::withSecondsFromGMT(18 * 3600).has_value());
    EXPECT_FALSE(TimeZone::withSecondsFromGMT(18 * 3600 + 1).has_value());
    EXPECT_FALSE(TimeZone::withSecondsFromGMT(-19 * 3600).has_value());
}

TEST(TimeZone, EqualityMeansSameNameAndRules) {
    EXPECT_EQ(zone("Europe/Berlin"), zone("Europe/Berlin"));
    EXPECT_FALSE(zone("Europe/Berlin") == zone("Europe/Paris"));
    EXPECT_EQ(*TimeZone::withSecondsFromGMT(3600), *TimeZone::withSecondsFromGMT(3600));
    EXPECT_FALSE(*TimeZone::withSecondsFromGMT(3600) == *TimeZone::withSecondsFromGMT(7200));
}

TEST_F(SystemZone, TzVariableForms) {
    struct Case {
        const char* tz;
        const char* expected;
    };
    const Case cases[] = {
        {"America/New_York", "America/New_York"},
        {":Europe/Berlin", "Europe/Berlin"},
        {":/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {"EST5EDT", "EST5EDT"},
        {"UTC", "UTC"},
    };
    for (const Case& c : cases) {
        qputenv("TZ", c.tz);
        TimeZone::resetSystemTimeZone();
        EXPECT_EQ(TimeZone::systemTimeZone().name(), QLatin1String(c.expected)) << c.tz;
        EXPECT_EQ(TimeZone::localTimeZone(), TimeZone::systemTimeZone());
    }
}

TEST_F(SystemZone, ResetPostsOnlyWhenTheZoneChanged) {
    qputenv("TZ", "Europe/Berlin");
    TimeZone::resetSystemTimeZone();
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kSystemTimeZoneDidChangeNotification), nullptr, nullptr,
        [&](const Notification&) { ++posted; });

    TimeZone::resetSystemTimeZone();
    EXPECT_EQ(posted, 0);

    qputenv("TZ", "Asia/Tokyo");
    EXPECT_EQ(TimeZone::systemTimeZone().name(), u"Europe/Berlin"_s); // kept until reset
    TimeZone::resetSystemTimeZone();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(TimeZone::systemTimeZone().name(), u"Asia/Tokyo"_s);
}

} // namespace time_zone_test
