// Analytics against the loopback stand-in of the service: every event of the areas, batching, the
// settings' dimensions with their cache file (read back with python's plistlib) and what a hit must
// never carry.
#include "LogCapture.h"
#include "PeerProcess.h"
#include "TelemetryPeer.h"
#include "TestSupport.h"
#include "management/analytics/AnalyticsEventsManager.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "telemetry/analytics/AnalyticsStartup.h"
#include "telemetry/analytics/MeasurementProtocolClient.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace AnalyticsTest {

using Hit = QMap<QString, QString>;

// Joins a manager, a client with its queue file and the loopback peer for one test. Events go in
// through the manager, wait in the client's queue and are read back from the peer's records by
// dispatchedHits(), so the checks see what was really posted and not what the manager meant to
// send.
class AnalyticsTest : public ::testing::Test {
protected:
    // The peer is shared by the tests of the process, so the records of an earlier test are
    // cleared first. The endpoint default points the client at the loopback address; it has to be
    // in place before the first dispatch.
    void SetUp() override {
        peer_ = &telemetrypeer::TelemetryPeer::shared();
        peer_->trust();
        peer_->clear();
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            peer_->url(u"/batch"_s), MeasurementProtocolClient::endpointDefaultsKey());
        client_ = MeasurementProtocolClient::create(queueDir_.filePath(u"hits.queue"_s));
        // The last two strings are what the hits must carry as "cid" and "tid".
        manager_ = std::make_shared<AnalyticsManager>(client_, 180, u"client-7"_s, u"UA-1-2"_s);
    }
    // A test that started analytics leaves a global manager behind. It is dropped here, because
    // other tests expect to begin with none.
    void TearDown() override {
        AnalyticsManager::setGlobalInstance(nullptr);
        manager_.reset();
        client_.reset();
        telemetrypeer::TelemetryPeer::untrust();
    }

    // Dispatches and answers every hit the service received, in order.
    std::vector<Hit> dispatchedHits(std::size_t* posts = nullptr) {
        client_->flush();
        client_->dispatchNow();
        std::vector<Hit> hits;
        // The peer keeps its records until clear(), so a second call returns the earlier hits
        // again. Tests that dispatch several times either clear the peer in between or got nothing
        // from it before.
        const auto records = peer_->records();
        if (posts)
            *posts = records.size();
        // One record is one post, and its "hits" are arrays of name and value pairs. The map drops
        // the order of the pairs, and of a name that came twice it would keep the last value.
        for (const auto& record : records) {
            for (const auto& hitValue : record.value(u"hits"_s).toArray()) {
                Hit hit;
                for (const auto& pair : hitValue.toArray())
                    hit.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
                hits.push_back(hit);
            }
        }
        return hits;
    }

    // Declared ahead of the client, so the directory with the queue file is destroyed after the
    // client's pointer.
    QTemporaryDir queueDir_;
    telemetrypeer::TelemetryPeer* peer_ = nullptr;
    std::shared_ptr<MeasurementProtocolClient> client_;
    std::shared_ptr<AnalyticsManager> manager_;
};

// One call on the manager and the event it must lead to. Member functions without arguments fit
// into `send` directly, as std::function invokes them on the manager it is given; calls with
// arguments are wrapped in lambdas.
struct EventRow {
    std::function<void(AnalyticsManager&)> send;
    QString category;
    QString action;
    std::optional<QString> label; // nothing: no "el"
    bool valueOne;                // "ev" = 1, else no "ev"
};

// Sends a table of events in one go and compares the hits with the table row by row, so it also
// proves that the queue keeps their order across several posts.
TEST_F(AnalyticsTest, EveryEventOfTheAreasArrivesWithItsStringsInBatchesOfTwenty) {
    using M = AnalyticsManager;
    // The space and the ampersand have a meaning of their own in URL-encoded data. The description
    // must come back exactly as it went in, which fails if it is not encoded on the way out.
    const QString d = u"desc & more"_s;
    // Events with a label expect "ev" as well, and most without one expect neither. The last row
    // separates the two: a null label leaves out "el" while "ev" is still 1. A new row must stand
    // where its hit is expected, since the comparison goes by position.
    const std::vector<EventRow> rows = {
        {&M::sendMailTransmissionStartedEvent, u"Mail"_s, u"MailTransmissionStarted"_s, {}, false},
        {&M::sendMailTranmissionSuccessEvent, u"Mail"_s, u"MailTransmissionSuccess"_s, {}, false},
        {[&](M& m) { m.sendMailTransmissionFailureEventWithDescription(d); }, u"Mail"_s,
         u"MailTransmissionFailure"_s, d, true},
        {&M::sendMailReadEvent, u"Mail"_s, u"MailRead"_s, {}, false},
        {[](M& m) { m.sendAnalyticsEventForCrashWithUUID(u"C-1"_s); }, u"CrashReporting"_s,
         u"CrashReportGeneration"_s, u"C-1"_s, true},
        {&M::sendCalendarItemCreatedEvent, u"Calendar"_s, u"CalendarItemCreated"_s, {}, false},
        {&M::sendCalendarItemEditedEvent, u"Calendar"_s, u"CalendarItemEdited"_s, {}, false},
        {[&](M& m) { m.sendSyncFailureEventWithDescription(d); }, u"Sync"_s, u"SyncFailure"_s, d, true},
        {&M::sendAttachmentDownloadUserSuccessEvent,
         u"AttachmentDownloadUserRequest"_s,
         u"AttachmentDownloadSuccess"_s,
         {},
         false},
        {[&](M& m) { m.sendAttachmentDownloadUserFailureEventWithDescription(d); },
         u"AttachmentDownloadUserRequest"_s, u"AttachmentDownloadFailure"_s, d, true},
        {&M::sendCalendarAttachmentDownloadUserSuccessEvent,
         u"AttachmentDownloadUserRequest"_s,
         u"CalendarAttachmentDownloadSuccess"_s,
         {},
         false},
        {[&](M& m) { m.sendCalendarAttachmentDownloadUserFailureEventWithDescription(d); },
         u"AttachmentDownloadUserRequest"_s, u"CalendarAttachmentDownloadFailure"_s, d, true},
        {&M::sendAttachmentDownloadPrefetchSuccessEvent,
         u"AttachmentDownloadPrefetch"_s,
         u"AttachmentDownloadSuccess"_s,
         {},
         false},
        {[&](M& m) { m.sendAttachmentDownloadPrefetchFailureEventWithDescription(d); },
         u"AttachmentDownloadPrefetch"_s, u"AttachmentDownloadFailure"_s, d, true},
        {&M::sendCalendarAttachmentDownloadPrefetchSuccessEvent,
         u"AttachmentDownloadPrefetch"_s,
         u"CalendarAttachmentDownloadSuccess"_s,
         {},
         false},
        {[&](M& m) { m.sendCalendarAttachmentDownloadPrefetchFailureEventWithDescription(d); },
         u"AttachmentDownloadPrefetch"_s, u"CalendarAttachmentDownloadFailure"_s, d, true},
        {&M::sendAccountConfigurationSucceededUsingEmailAddressEvent,
         u"AccountConfiguration"_s,
         u"AccountConfigurationSuccessUsingEmailAddressEvent"_s,
         {},
         false},
        {&M::sendAccountConfigurationSucceededUsingServerAddressEvent,
         u"AccountConfiguration"_s,
         u"AccountConfigurationSuccessUsingServerAddressEvent"_s,
         {},
         false},
        {[&](M& m) { m.sendAccountConfigurationFailedUsingEmailAddressWithDescription(d); },
         u"AccountConfiguration"_s, u"AccountConfigurationFailureUsingEmailAddressEvent"_s, d, true},
        {[&](M& m) { m.sendAccountConfigurationFailedUsingServerAddressWithDescription(d); },
         u"AccountConfiguration"_s, u"AccountConfigurationFailureUsingServerAddressEvent"_s, d, true},
        {[](M& m) { m.sendExchangeActiveSyncVersionEventWithVersion(u"16.1"_s); }, u"AccountConfiguration"_s,
         u"ExchangeActiveSyncVersion"_s, u"16.1"_s, true},
        {[](M& m) { m.registerEASVersionWithAnalyticsServer(u"14.1"_s); }, u"AccountConfiguration"_s,
         u"ExchangeActiveSyncVersion"_s, u"EAS_14.1"_s, true},
        {[](M& m) { m.sendExchangeServerTypeEventWithType(u"Exchange2016"_s); }, u"AccountConfiguration"_s,
         u"ExchangeActiveSyncServerType"_s, u"Exchange2016"_s, true},
        {[](M& m) { m.sendEmailNotificationEventForStatus(true); },
         u"Settings"_s,
         u"SettingMailLockScreenNotificationEnabledEvent"_s,
         {},
         false},
        {[](M& m) { m.sendEmailNotificationEventForStatus(false); },
         u"Settings"_s,
         u"SettingMailLockScreenNotificationDisabledEvent"_s,
         {},
         false},
        {&M::sendSettingMailSendFeedbackEvent, u"Settings"_s, u"SettingMailSendFeedbackEvent"_s, {}, false},
        {&M::sendMailSettingsExportEvent,
         u"Settings"_s,
         u"SettingsExportingTekuMailSettingsEvent"_s,
         {},
         false},
        {[](M& m) { m.sendSettingMailOutofOfficeEventWithStatus(true); },
         u"Settings"_s,
         u"SettingMailOutOfOfficeEnabledEvent"_s,
         {},
         false},
        {[](M& m) { m.sendSettingMailOutofOfficeEventWithStatus(false); },
         u"Settings"_s,
         u"SettingMailOutOfOfficeDisabledEvent"_s,
         {},
         false},
        {&M::sendPersonalCalendarEnabledEvent,
         u"Settings"_s,
         u"SettingsPersonalCalendarTurnedOn"_s,
         {},
         false},
        {&M::sendPersonalCalendarDisabledEvent,
         u"Settings"_s,
         u"SettingsPersonalCalendarTurnedOff"_s,
         {},
         false},
        {&M::sendPersonalCalendarAccessUserAcceptedInTekuMail,
         u"Settings"_s,
         u"SettingsPersonalCalendarAccessUserAcceptedInTekuMail"_s,
         {},
         false},
        {&M::sendPersonalCalendarAccessUserDeniedInTekuMail,
         u"Settings"_s,
         u"SettingsPersonalCalendarAccessUserDeniedInTekuMail"_s,
         {},
         false},
        {&M::sendPersonalCalendarAccessUserDeniedInDeviceSettings,
         u"Settings"_s,
         u"SettingsPersonalCalendarAccessUserDeniedInDeviceSettings"_s,
         {},
         false},
        {&M::sendOmbrelEnabledEvent, u"OmbrelEventsCategory"_s, u"OmbrelEnabledEvent"_s, {}, false},
        {&M::sendOmbrelDisabledEvent, u"OmbrelEventsCategory"_s, u"OmbrelDisabledEvent"_s, {}, false},
        {&M::sendPreferredConfigurationUseDirectToServer,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentConfigurationMechanismDirectToServer"_s,
         {},
         false},
        {&M::sendPreferredConfigurationUseAutoDiscover,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentConfigurationMechanismAutoDiscover"_s,
         {},
         false},
        {&M::sendPreferredConfigurationUserNameZul,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentCategoryUserNameZul"_s,
         {},
         false},
        {&M::sendPreferredConfigurationUserNameUPN,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentCategoryUserNameUPN"_s,
         {},
         false},
        {&M::sendPreferredConfigurationUserNameSAMAccountName,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentCategoryUserNameSamAccountName"_s,
         {},
         false},
        {&M::sendPreferredConfigurationFailedToObtainEmailAddressError,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentCategoryFailedToReadEmailAddressError"_s,
         {},
         false},
        {&M::sendPreferredConfigurationFailedToObtainUPNUserNameError,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentCategoryFailedToReadUPNNameError"_s,
         {},
         false},
        {&M::sendPreferredConfigurationFailedToObtainSAMAccountNameError,
         u"PreferredEnrollmentCategory"_s,
         u"PreferredEnrollmentCategoryFailedToReadSamAccountNameError"_s,
         {},
         false},
        {[](M& m) { m.sendContactsSortOrder(true); }, u"GSBaseInfoCollectionCategory"_s,
         u"SortOrderGSCollectionEvent"_s, u"First_Last"_s, true},
        {[](M& m) { m.sendContactsDisplayOrder(false); }, u"GSBaseInfoCollectionCategory"_s,
         u"DisplayOrderGSCollectionEvent"_s, u"Last_First"_s, true},
        {[](M& m) {
             // Each mode is followed by a line break, the last one included, so the two modes
             // arrive as one label with two breaks.
             m.sendActiveInputModes({u"en"_s, u"de"_s});
         },
         u"GSBaseInfoCollectionCategory"_s, u"ActiveInputModesGSCollectionEvent"_s, u"en\nde\n"_s, true},
        {[](M& m) { m.sendEMLStringEncodingWithEncodingName(u"UTF-8"_s); }, u"GSBaseInfoCollectionCategory"_s,
         u"EMLStringEncodingGSCollectionEvent"_s, u"UTF-8"_s, true},
        {[](M& m) { m.sendVCardStringEncodingWithEncodingName(u"Latin1"_s); },
         u"GSBaseInfoCollectionCategory"_s, u"VCardtringEncodingGSCollectionEvent"_s, u"Latin1"_s, true},
        {[](M& m) { m.sendZIPStringEncodingWithEncodingName(u"CP437"_s); }, u"GSBaseInfoCollectionCategory"_s,
         u"ZIPStringEncodingGSCollectionEvent"_s, u"CP437"_s, true},
        {[](M& m) { m.sendClientThrottledEventForModule(u"Sync"_s, u"TooMany"_s, 30); },
         u"ClientThrottlingCategory_Module"_s, u"Sync"_s, u"TooMany"_s, true},
        {[](M& m) { m.sendAnalyticsEventWithCategoryActionLabel(u"C"_s, u"A"_s, QString()); },
         u"C"_s,
         u"A"_s,
         {},
         true},
    };
    for (const auto& row : rows)
        row.send(*manager_);
    // Dropped: empty category or action, an empty EAS version, an empty screen name.
    manager_->sendAnalyticsEventWithCategoryActionLabel(QString(), u"A"_s, u"l"_s);
    manager_->sendAnalyticsEventWithCategoryActionLabel(u"C"_s, QString(), u"l"_s);
    manager_->registerEASVersionWithAnalyticsServer(QString());
    manager_->didEnterScreenWithName(QString());

    // These calls add nothing to the queue, so the exact hit count below covers them too: a single
    // one let through would make it one too many.
    std::size_t posts = 0;
    auto hits = dispatchedHits(&posts);
    // The throttling row sends a second event.
    ASSERT_EQ(hits.size(), rows.size() + 1);
    // Division rounded up: the 52 rows and the extra event make 53 hits, and (53 + 19) / 20 gives
    // 3 posts, of 20, 20 and 13 when they are filled in turn.
    EXPECT_EQ(posts, (rows.size() + 1 + 19) / 20);
    for (const auto& record : peer_->records())
        EXPECT_LE(record.value(u"hits"_s).toArray().size(), 20);
    // Runs apart from the rows, because one row takes up two hits.
    std::size_t at = 0;
    for (const auto& row : rows) {
        const Hit& hit = hits.at(at++);
        // Names the row in the output of a failed check, which would otherwise show only the line
        // inside the loop.
        SCOPED_TRACE(QString(row.category + u'/' + row.action).toStdString());
        EXPECT_EQ(hit.value(u"v"_s), u"1"_s);
        EXPECT_EQ(hit.value(u"tid"_s), u"UA-1-2"_s);
        EXPECT_EQ(hit.value(u"cid"_s), u"client-7"_s);
        EXPECT_EQ(hit.value(u"aip"_s), u"1"_s);
        EXPECT_EQ(hit.value(u"t"_s), u"event"_s);
        EXPECT_EQ(hit.value(u"ec"_s), row.category);
        EXPECT_EQ(hit.value(u"ea"_s), row.action);
        // Asks for the presence of the parameter and not for its value: an empty "el" that was
        // sent would be a failure for a row without a label.
        EXPECT_EQ(hit.contains(u"el"_s), row.label.has_value());
        if (row.label) {
            EXPECT_EQ(hit.value(u"el"_s), *row.label);
        }
        // A parameter that is missing reads as a null string, which is what the comparison expects
        // for rows without a value.
        EXPECT_EQ(hit.value(u"ev"_s), row.valueOne ? u"1"_s : QString());
        // Only the throttling row has this action; the sync failure row has "Sync" as its
        // category. Its second hit follows directly, with the reason as the action and the number
        // 30 as the label text. Taking it here keeps the later rows lined up with their hits.
        if (row.action == u"Sync"_s) {
            const Hit& second = hits.at(at++);
            EXPECT_EQ(second.value(u"ec"_s), u"ClientThrottlingCategory_Reason"_s);
            EXPECT_EQ(second.value(u"ea"_s), u"TooMany"_s);
            EXPECT_EQ(second.value(u"el"_s), u"30"_s);
        }
    }
    // Hits that were delivered leave the queue, so a further dispatch would not send them twice.
    EXPECT_TRUE(client_->queuedHits().isEmpty());
}

TEST_F(AnalyticsTest, DimensionsScreensAndLifeCycleEvents) {
    // Registering dimensions queues an event of its own, which is the first of the four hits.
    manager_->setCustomDimensions({{u"1"_s, u"example.org"_s}, {u"4"_s, u"Diagnostics"_s}});
    manager_->didEnterScreenWithName(u"Inbox"_s);
    // The last argument decides what is sent. With 1 only the presence of a value goes out: the
    // null string becomes "NO" and "x" becomes "YES". With 0 the value itself is sent, so index 13
    // arrives as "x".
    manager_->sendAnalyticsEventWithCustomDimensions(
        {AnalyticsCustomDimensionKeyValue::withNameValueIndexTransmissionType(u"a"_s, QString(), 11, 1),
         AnalyticsCustomDimensionKeyValue::withNameValueIndexTransmissionType(u"b"_s, u"x"_s, 12, 1),
         AnalyticsCustomDimensionKeyValue::withNameValueIndexTransmissionType(u"c"_s, u"x"_s, 13, 0)});
    // No method of the manager is called here: it listens for this notification and sends the life
    // cycle event itself. The name must match the one it observes letter by letter.
    fnd::NotificationCenter::defaultCenter().post(u"UIApplicationWillEnterForegroundNotification"_s);
    const auto hits = dispatchedHits();
    // The hits are addressed by position below, so the count is asserted first; going on with
    // fewer would read past the end of the vector.
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].value(u"ea"_s), u"gaLibraryDidRegisterCustomDimensions"_s);
    EXPECT_EQ(hits[0].value(u"cd1"_s), u"example.org"_s);
    // Set on the tracker: every later hit carries them.
    EXPECT_EQ(hits[1].value(u"t"_s), u"screenview"_s);
    // "cd" without a number is the screen's name, while "cd4" is the dimension with index 4. Both
    // are present in the same hit.
    EXPECT_EQ(hits[1].value(u"cd"_s), u"Inbox"_s);
    EXPECT_EQ(hits[1].value(u"cd4"_s), u"Diagnostics"_s);
    EXPECT_EQ(hits[2].value(u"cd11"_s), u"NO"_s);
    EXPECT_EQ(hits[2].value(u"cd12"_s), u"YES"_s);
    EXPECT_EQ(hits[2].value(u"cd13"_s), u"x"_s);
    EXPECT_EQ(hits[3].value(u"ec"_s), u"AppLifeCycleEventsCategory"_s);
    EXPECT_EQ(hits[3].value(u"ea"_s), u"AppWillEnterForeground"_s);
}

// Uses an endpoint of the peer that refuses the batch, then the working one, with the same client
// and the same two hits throughout.
TEST_F(AnalyticsTest, AFailedDispatchKeepsTheHitsForTheNextOne) {
    // Replaces the address after the client was created. The client has to look it up for each
    // dispatch, or neither this change nor the one back would take effect.
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        peer_->url(u"/batchfail"_s), MeasurementProtocolClient::endpointDefaultsKey());
    manager_->sendMailReadEvent();
    manager_->sendMailReadEvent();
    client_->flush();
    // The result is the number of hits delivered: 0 while the service refuses them and 2 once it
    // takes them.
    EXPECT_EQ(client_->dispatchNow(), 0);
    // Both hits are still queued, as they are removed only after a successful post.
    EXPECT_EQ(client_->queuedHits().size(), 2);
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        peer_->url(u"/batch"_s), MeasurementProtocolClient::endpointDefaultsKey());
    // Nothing is sent anew between the two dispatches, so these two can only be the hits that were
    // kept.
    EXPECT_EQ(client_->dispatchNow(), 2);
    EXPECT_TRUE(client_->queuedHits().isEmpty());
}

// Covers both sides of the start: a manager without a client swallows what it is given, and the
// manager made by startAnalytics() delivers through the client passed to it.
TEST_F(AnalyticsTest, NothingIsSentUntilAnalyticsIsStarted) {
    EXPECT_EQ(AnalyticsManager::globalInstance(), nullptr);
    // Built without client or tracker. Its calls must be harmless, since code may hold such a
    // manager before analytics is started.
    AnalyticsManager idle;
    idle.sendMailReadEvent();
    idle.setCustomDimensions({{u"1"_s, u"x"_s}});
    EXPECT_TRUE(dispatchedHits().empty());

    // Unmanaged, the policy allows analytics: the started manager uses the development property.
    ASSERT_TRUE(AnalyticsAppLaunch::startAnalytics(client_));
    // The manager under test is now the global one, not the fixture's manager_, which has another
    // tracker id.
    const auto started = AnalyticsManager::globalInstance();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->gaTrackerId(), u"UA-31975062-3"_s);
    started->sendMailReadEvent();
    const auto hits = dispatchedHits();
    // Exactly one hit: starting analytics queues nothing by itself, and the idle manager's calls
    // were not kept for later.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].value(u"tid"_s), u"UA-31975062-3"_s);
    // The client id is not given by the test here, so only its presence can be checked.
    EXPECT_FALSE(hits[0].value(u"cid"_s).isEmpty());
    // The build environment selects the property: "PRODUCTION" gives another id than the one the
    // started manager uses here.
    EXPECT_EQ(AnalyticsAppLaunch::getGATrackerIdBasedOnBuildEnvironmentType(u"PRODUCTION"_s),
              u"UA-31975062-17"_s);
}

// The management policy "EnableGoogleAnalytics" turned off (the fake management library installed,
// in a process of its own: once loaded the library stays): analytics does not start and nothing is
// sent; turned on again, it starts.
class AnalyticsPolicyOff : public AnalyticsTest {
protected:
    // Everything the management library needs has to be in place before the first question about a
    // policy: the two environment variables, the policy file and the library in its bundle
    // directory. The base set-up comes first, so the client and the peer are those of the other
    // tests.
    void SetUp() override {
        AnalyticsTest::SetUp();
        ASSERT_TRUE(bundle_.isValid());
        qputenv("VESQUOR_BUNDLE_DIR", bundle_.path().toLocal8Bit());
        qputenv("VESQUOR_FAKE_MANAGEMENT_DATA", bundle_.filePath(u"management.json"_s).toLocal8Bit());
        // Written before the library is copied in, so its data file already exists whenever it is
        // loaded.
        setPolicy(u"NO"_s);
        ASSERT_TRUE(QDir(bundle_.path()).mkpath(u"RezoraZovov.bundle"_s));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_MANAGEMENT_LIBRARY_PATH),
                                bundle_.filePath(u"RezoraZovov.bundle/RezoraZovov.dylib"_s)));
    }
    // The base class drops the managers and the client first; then the variables go, as they name
    // a directory that is deleted with the fixture.
    void TearDown() override {
        AnalyticsTest::TearDown();
        qunsetenv("VESQUOR_BUNDLE_DIR");
        qunsetenv("VESQUOR_FAKE_MANAGEMENT_DATA");
    }
    // Opening for writing empties the file, so each call replaces the whole policy set with this
    // single policy. It may be called again in the middle of a test to change the policy.
    void setPolicy(const QString& value) {
        QFile file(bundle_.filePath(u"management.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{u"logger"_s, false},
                                      {u"policies"_s, QJsonObject{{u"EnableGoogleAnalytics"_s, value}}}})
                .toJson());
    }

    // Stands in for the application's bundle directory: it holds the policy file and the copied
    // library.
    QTemporaryDir bundle_;
};

// Goes through both states of the policy in one process. That works because the policy is looked
// up again at each start and an earlier refusal is not remembered.
TEST_F(AnalyticsPolicyOff, AnalyticsDoesNotStartAndNothingIsSent) {
    EXPECT_FALSE(ZulManager::isGoogleAnalyticsEnabled());
    // A refused start returns false and leaves no global manager, which is what keeps the
    // application's events from going anywhere.
    EXPECT_FALSE(AnalyticsAppLaunch::startAnalytics(client_));
    EXPECT_EQ(AnalyticsManager::globalInstance(), nullptr);
    // What the application sends goes through the global manager: with none, nothing leaves.
    if (const auto global = AnalyticsManager::globalInstance())
        global->sendMailReadEvent();
    EXPECT_TRUE(dispatchedHits().empty());
    // Checked besides the peer's records, so that events merely waiting in the queue for a later
    // dispatch would be noticed too.
    EXPECT_TRUE(client_->queuedHits().isEmpty());

    // The policy turned on again: analytics starts.
    setPolicy(u"YES"_s);
    // Same client as in the refused start; only the policy file has changed.
    ASSERT_TRUE(AnalyticsAppLaunch::startAnalytics(client_));
    ASSERT_TRUE(AnalyticsManager::globalInstance());
    AnalyticsManager::globalInstance()->sendMailReadEvent();
    // The one hit is the event sent after the start. The peer had received nothing before, so no
    // clear() is needed.
    EXPECT_EQ(dispatchedHits().size(), 1u);
}

// ---- The settings' dimensions and their cache file ----

class AnalyticsSettingsTest : public AnalyticsTest {
protected:
    // Adds a store in a temporary directory with one logged-on account, whose settings are the
    // source of the dimensions. The shared user manager and the cached settings outlive a test, so
    // both are reset before the new account is made; otherwise they could still answer for the
    // account of an earlier test.
    void SetUp() override {
        AnalyticsTest::SetUp();
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
        TKUserManager::resetSharedInstanceForTesting();
        Settings::clearCachedSettings();
        auto context = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(u"mail.example.org"_s, u"https"_s, 443,
                                                                u"jane.doe"_s, u"CORP"_s, u"S3cret-pass!"_s,
                                                                false, context);
        ASSERT_TRUE(account_);
        // The values set from here on come back in the assertions: the sync filter "3" as "1
        // Week", the sound as it is, and the first day 3 as a rejected value.
        account_->setPrimarySMTPAddress(u"jane.doe@example.org"_s);
        account_->setEmailSyncFilter(u"3"_s);
        account_->setCalendarWorkWeekStartsOnDayValue(3);
        account_->setEmailNotificationSoundName(u"Chime"_s);
        ASSERT_TRUE(context->save().ok());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    }
    // The shared instance is cleared before the fixture's own pointer, so nothing reaches the
    // store through the singleton while the rest is taken down.
    void TearDown() override {
        StoreStack::setSharedInstance(nullptr);
        stack_.reset();
        AnalyticsTest::TearDown();
    }

    // The cache file read by python's plistlib: name -> [value, seconds since 1970].
    QJsonObject cacheFileByPlistlib() {
        // The script takes the path as its first argument. It turns the dates into numbers,
        // because JSON has no type for them. Reading with plistlib shows that the file is a
        // property list that others can read as well.
        const auto output = testsupport::runPython(
            u"import plistlib,sys,json\n"
            u"d=plistlib.load(open(sys.argv[1],'rb'))\n"
            u"print(json.dumps({k:[v['customDimensionValue'],v['lastUpdatedDate'].timestamp()] for k,v in d.items()}))"_s,
            {AnalyticsCacheManager::analyticsCacheFilePath()});
        // A failed script gives an empty object, so the size check in the test fails and nothing
        // is compared against missing entries.
        return output ? QJsonDocument::fromJson(*output).object() : QJsonObject();
    }

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    std::shared_ptr<TKExchangeAccount> account_;
};

// Follows the cache through three cases in order: nothing cached yet, values cached a moment ago,
// and values older than a day. Each step relies on the cache file the step before it left behind.
TEST_F(AnalyticsSettingsTest, SettingsDimensionsAreSentOnceADayOrWhenTheyChange) {
    const auto items = AnalyticsTekuMailSettings::createSettingsCustomDimensions();
    ASSERT_TRUE(items);
    QList<quint64> order;
    for (const auto& item : *items)
        order << item.customDimensionIndex;
    // Pins the set and the order of the indexes: 5, 6 and 2, then 8 to 23, which makes 19. The
    // counts of 19 further down are the same items, so a new dimension has to be added in all
    // these places.
    EXPECT_EQ(order, (QList<quint64>{5, 6, 2, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));

    AnalyticsTekuMailSettings::sendTekuMailSettingsCustomDimensions(manager_);
    auto hits = dispatchedHits();
    // All the dimensions travel in a single event and not in one event each.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].value(u"cd2"_s), u"Chime"_s);
    EXPECT_EQ(hits[0].value(u"cd15"_s), u"1 Week"_s);
    EXPECT_EQ(hits[0].value(u"cd20"_s), u"Monday"_s); // 3 is no valid first day
    // The rejected first day is replaced by Monday and also logged, so the replacement can be
    // traced.
    EXPECT_TRUE(!testsupport::loggedLinesContaining(
                     u"Invalid work week starts day 3 received. Restoring the index to Monday"_s)
                     .empty());
    // The file must hold an entry for each item, keyed by the dimension's name and not by its
    // index.
    const QJsonObject cache = cacheFileByPlistlib();
    EXPECT_EQ(cache.size(), 19);
    EXPECT_EQ(cache.value(u"Sync Mail Period"_s).toArray().at(0).toString(), u"1 Week"_s);

    // Unchanged within a day: nothing; one change: that one dimension.
    peer_->clear();
    // The values equal those in the cache and the entries are only moments old, so no event is
    // made at all, not even an empty one.
    AnalyticsTekuMailSettings::sendTekuMailSettingsCustomDimensions(manager_);
    EXPECT_TRUE(dispatchedHits().empty());
    EXPECT_TRUE(!testsupport::loggedLinesContaining(u"No Analytics custom dimension is updated."_s).empty());
    // Filter "5" stands for "1 Month". The change has to be saved in the store, and the next call
    // must pick it up without any reset of the settings.
    account_->setEmailSyncFilter(u"5"_s);
    ASSERT_TRUE(stack_->managedObjectContext()->save().ok());
    AnalyticsTekuMailSettings::sendTekuMailSettingsCustomDimensions(manager_);
    hits = dispatchedHits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].value(u"cd15"_s), u"1 Month"_s);
    // Dimension 2 was sent before but is absent now. These dimensions belong to one event, unlike
    // those given to setCustomDimensions(), which stay on the tracker.
    EXPECT_FALSE(hits[0].contains(u"cd2"_s));

    // More than a day later every unchanged value goes again.
    peer_->clear();
    // Asks the layer below directly, because it takes the current time as an argument. A day has
    // 86400 seconds, so 86401 is just past it and the test need not wait. The same interval is
    // used as for the real sending.
    AnalyticsEventsManager events(AnalyticsTekuMailSettings::kRefreshTimeInterval);
    const auto later =
        events.updateAnalyticsCustomDimesions(*AnalyticsTekuMailSettings::createSettingsCustomDimensions(),
                                              fnd::Date::now().addingTimeInterval(86401));
    ASSERT_TRUE(later);
    // None of the values changed since the last sending, so age alone brings all 19 back.
    EXPECT_EQ(later->size(), 19u);
}

// Sends the three kinds of hits that are made from account data or mail use, then searches
// everything the service received for the private values.
TEST_F(AnalyticsSettingsTest, NoHitCarriesTheAddressTheSubjectOrThePassword) {
    manager_->sendAnalyticsEventsIndicatingEASDetails(
        TKExchangeAccount::analyticsEASDetailsForAccounts({account_}));
    AnalyticsTekuMailSettings::sendTekuMailSettingsCustomDimensions(manager_);
    manager_->sendMailReadEvent();
    const auto hits = dispatchedHits();
    // A lower bound makes sure that something was sent; the searches below would pass on an empty
    // list.
    ASSERT_GE(hits.size(), 3u);
    // The domain is meant to be sent. It is the part before the "@" that must not appear.
    EXPECT_EQ(hits[0].value(u"cd1"_s), u"example.org"_s);
    for (const auto& record : peer_->records()) {
        // The whole record is turned into text, so a private value is found under whatever
        // parameter or field it might travel.
        const QString text = QString::fromUtf8(QJsonDocument(record).toJson());
        // The user name and the mail address both begin with this text, so one search covers the
        // two.
        EXPECT_FALSE(text.contains(u"jane.doe"_s)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"S3cret"_s));
        EXPECT_FALSE(text.contains(u"Quarterly figures"_s));
    }
}

// Needs neither the peer nor an account, as these functions only map a number to a text; hence the
// plain TEST.
TEST(AnalyticsSettingsTexts, WeekDaysAndSyncPeriods) {
    EXPECT_EQ(AnalyticsTekuMailSettings::weekDay(1), u"Sunday"_s);
    EXPECT_EQ(AnalyticsTekuMailSettings::weekDay(7), u"Saturday"_s);
    // Days count from 1 for Sunday to 7 for Saturday. 0 lies outside and gives Monday, the same
    // fallback as for the rejected setting above.
    EXPECT_EQ(AnalyticsTekuMailSettings::weekDay(0), u"Monday"_s);
    // The position in the list is the number of the sync filter: 0 is "All", 3 is "1 Week" and 5
    // is "1 Month".
    const QStringList periods = {u"All"_s, u"1 Day"_s, u"3 Days"_s, u"1 Week"_s, u"2 Weeks"_s, u"1 Month"_s};
    for (int i = 0; i < periods.size(); ++i)
        EXPECT_EQ(AnalyticsTekuMailSettings::getSyncMailPeriodText(i), periods.at(i));
    // 6 is the first number past the list. It gives a null string and no fallback text, unlike the
    // week days.
    EXPECT_TRUE(AnalyticsTekuMailSettings::getSyncMailPeriodText(6).isNull());
}

} // namespace AnalyticsTest
