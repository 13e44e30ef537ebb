// The ActiveSync time-zone blob: blobs built by python3's zoneinfo for zones with northern and
// southern daylight saving time, none, half-hour offsets and UTC; the zone we answer must give the
// source zone's UTC offsets on both sides of each of the year's changes. Damaged blobs give nothing.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "calendar/TimeZoneProcessor.h"

#include <QtCore/QDate>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace time_zone_blob_test {

namespace {

int offsetOf(const fnd::TimeZone& zone, qint64 seconds) {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.icu().getOffset(static_cast<UDate>(seconds) * 1000.0, false, raw, dst, status);
    return (raw + dst) / 1000;
}

QJsonArray blobsFromZoneinfo(const QStringList& zonesAndNames) {
    QStringList arguments{u"/usr/bin/python3"_s, testsupport::testDataPath(u"calendar/tz_blobs.py"_s),
                          QString::number(QDate::currentDate().year())};
    arguments << zonesAndNames;
    const auto run = testsupport::runProgram(arguments);
    EXPECT_TRUE(run && run->exitCode == 0) << (run ? run->errors.toStdString() : "python3 did not run");
    return run ? QJsonDocument::fromJson(run->output).array() : QJsonArray();
}

} // namespace

TEST(TimeZoneProcessor, AnsweredZonesKeepTheSourceOffsetsAroundEveryChange) {
    // A Windows standard name where ICU knows one, an unknown or empty name elsewhere (then the
    // device's zone or the search over ICU's zones answers).
    const QStringList zones{
        u"Europe/Berlin"_s,
        u"W. Europe Standard Time"_s, // northern, by name
        u"America/New_York"_s,
        u"-"_s, // northern, searched
        u"Australia/Sydney"_s,
        u"AUS Eastern Standard Time"_s, // southern
        u"America/Santiago"_s,
        u"Nowhere Standard Time"_s, // southern, misleading name
        u"Asia/Tokyo"_s,
        u"-"_s, // no daylight saving time
        u"Asia/Kolkata"_s,
        u"India Standard Time"_s, // half hour
        u"Australia/Adelaide"_s,
        u"-"_s, // half hour with daylight saving time
        u"America/St_Johns"_s,
        u"Newfoundland Standard Time"_s,
        u"UTC"_s,
        u"UTC"_s,
        // A name that maps to a zone with other rules: the offsets decide.
        u"Europe/London"_s,
        u"W. Europe Standard Time"_s,
    };
    const QJsonArray blobs = blobsFromZoneinfo(zones);
    ASSERT_EQ(blobs.size(), zones.size() / 2);
    for (const auto& value : blobs) {
        const QJsonObject entry = value.toObject();
        SCOPED_TRACE(entry[u"zone"_s].toString().toStdString());
        const QString answer = TimeZoneProcessor::timezoneFromb64TimeZoneString(entry[u"blob"_s].toString());
        ASSERT_FALSE(answer.isNull());
        const auto zone = fnd::TimeZone::withName(answer);
        ASSERT_TRUE(zone) << answer.toStdString();
        for (const auto& probe : entry[u"probes"_s].toArray()) {
            const QJsonArray pair = probe.toArray();
            EXPECT_EQ(offsetOf(*zone, pair[0].toInteger()), pair[1].toInt())
                << answer.toStdString() << " at " << pair[0].toInteger();
        }
    }
}

TEST(TimeZoneProcessor, ShortGarbledOrOutOfRangeBlobsGiveNothing) {
    const QJsonArray blobs = blobsFromZoneinfo({u"Europe/Berlin"_s, u"-"_s});
    ASSERT_EQ(blobs.size(), 1);
    const QByteArray good = QByteArray::fromBase64(blobs[0].toObject()[u"blob"_s].toString().toLatin1());
    ASSERT_EQ(good.size(), 172);
    const auto answer = [](const QByteArray& bytes) {
        return TimeZoneProcessor::timezoneFromb64TimeZoneString(QString::fromLatin1(bytes.toBase64()));
    };
    EXPECT_FALSE(answer(good).isNull());
    EXPECT_TRUE(answer(good.left(171)).isNull());
    EXPECT_TRUE(answer(good + '\0').isNull());
    EXPECT_TRUE(answer(QByteArray()).isNull());
    EXPECT_TRUE(TimeZoneProcessor::timezoneFromb64TimeZoneString(u"not base64 at all!"_s).isNull());
    QByteArray badMonth = good;
    badMonth[70] = 13; // standard date month
    EXPECT_TRUE(answer(badMonth).isNull());
    QByteArray badBias = good;
    badBias[3] = 0x7F; // a bias of years
    EXPECT_TRUE(answer(badBias).isNull());
    // An offset no zone has (+14:45).
    QByteArray odd(172, '\0');
    const qint32 bias = -(14 * 60 + 45);
    memcpy(odd.data(), &bias, 4);
    EXPECT_TRUE(answer(odd).isNull());
}

} // namespace time_zone_blob_test
