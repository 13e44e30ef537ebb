// The crash uploader and the crash reporter against the loopback stand-in of the crash-collection
// service, which parses each upload with python's email package and xml.etree.
#include "LogCapture.h"
#include "TelemetryPeer.h"
#include "TestSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "telemetry/crashreporter/CrashReportingService.h"
#include "telemetry/crashuploader/TvnCrashUploader.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using namespace Qt::StringLiterals;

namespace CrashUploadTest {

class RecordingDelegate : public TVNCrashUploaderLibProtocol {
public:
    void hockeyCrashUploaderDidRecieveUploadResponseForCrashUUID(TVNCrashUploader*,
                                                                 TVNHockeyCrashUploadResponse response,
                                                                 const QString& crashUuid) override {
        std::lock_guard lock(mutex);
        outcomes.emplace_back(crashUuid, response);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return outcomes.size();
    }
    std::mutex mutex;
    std::vector<std::pair<QString, TVNHockeyCrashUploadResponse>> outcomes;
};

class CrashUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = &telemetrypeer::TelemetryPeer::shared();
        peer_->trust();
        peer_->clear();
        fnd::UserDefaults::standardUserDefaults().setDoubleForKey(3, u"CrashUploadTimeOutSeconds"_s);
        delegate_ = std::make_shared<RecordingDelegate>();
    }
    void TearDown() override { telemetrypeer::TelemetryPeer::untrust(); }

    void useMode(const QString& mode) {
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            peer_->url(u"/"_s + mode + u"/api/2/apps/"_s), u"CrashUploadBaseURL"_s);
    }
    std::shared_ptr<TVNCrashUploader> uploader() {
        return std::make_shared<TVNCrashUploader>(u"com.tovrin.vesquor&co"_s, u"INSTALL-1"_s,
                                                  u"Vesquor/1.0"_s, delegate_);
    }

    telemetrypeer::TelemetryPeer* peer_ = nullptr;
    std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(CrashUploadTest, RepliesAndTransportFailuresMapOntoTheOutcomes) {
    struct Row {
        QString mode;
        TVNHockeyCrashUploadResponse expected;
    };
    const std::vector<Row> rows = {{u"201"_s, TVNHockeyUploadSuccess},
                                   {u"404"_s, TvnHockeyUploadFailedWithPermanentError},
                                   {u"500"_s, TVNHockeyUploadFailedWithServerError},
                                   {u"drop"_s, TVNHockeyUploadFailedWithNetworkError},
                                   {u"stall"_s, TVNHockeyUploadFailedWithNetworkError}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode.toStdString());
        useMode(row.mode);
        auto sender = uploader();
        delegate_->outcomes.clear();
        const QString uuid = u"CRASH-"_s + row.mode;
        ASSERT_TRUE(sender->uploadCrashContent(u"Process: Vesquor\n"_s, u"0123456789abcdef0123456789abcdef"_s,
                                               uuid, u"Vesquor"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->count() == 1; }, 30));
        EXPECT_EQ(delegate_->outcomes[0].first, uuid);
        EXPECT_EQ(delegate_->outcomes[0].second, row.expected);
    }
}

TEST_F(CrashUploadTest, TheFormCarriesTheDocumentWithEveryValueIntact) {
    useMode(u"201"_s);
    auto sender = uploader();
    const QString report = u"Incident Identifier: X\nlog with ]]> inside & <tags>\n"_s;
    ASSERT_TRUE(sender->uploadCrashContent(report, u"0123456789abcdef0123456789abcdef"_s, u"CRASH-FORM"_s,
                                           u"Ves]]>quor"_s, u"lib 1.2"_s, u"tk 3"_s, QString()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->count() == 1; }, 30));
    const auto records = peer_->records(1);
    ASSERT_EQ(records.size(), 1u);
    const QJsonObject upload = records[0];
    EXPECT_EQ(upload.value(u"app"_s).toString(), u"0123456789abcdef0123456789abcdef"_s);
    const QJsonObject headers = upload.value(u"headers"_s).toObject();
    EXPECT_TRUE(
        headers.value(u"content-type"_s).toString().startsWith(u"multipart/form-data; boundary=Boundary-"_s));
    EXPECT_EQ(headers.value(u"user-agent"_s).toString(), u"Vesquor/1.0"_s);
    const QJsonArray parts = upload.value(u"parts"_s).toArray();
    ASSERT_EQ(parts.size(), 1); // no attachment: one part
    EXPECT_EQ(parts[0].toObject().value(u"filename"_s).toString(), u"crash.xml"_s);
    EXPECT_EQ(parts[0].toObject().value(u"content_type"_s).toString(), u"text/xml"_s);
    EXPECT_EQ(upload.value(u"xml_root"_s).toString(), u"crashes"_s);
    const QJsonObject xml = upload.value(u"xml"_s).toObject();
    EXPECT_EQ(xml.value(u"log"_s).toString(), report);
    EXPECT_EQ(xml.value(u"applicationname"_s).toString(), u"Ves]]>quor"_s);
    EXPECT_EQ(xml.value(u"bundleidentifier"_s).toString(), u"com.tovrin.vesquor&co"_s);
    EXPECT_EQ(xml.value(u"uuid"_s).toString(), u"CRASH-FORM"_s);
    EXPECT_EQ(xml.value(u"contact"_s).toString(), u"CRASH-FORM"_s);
    EXPECT_EQ(xml.value(u"userid"_s).toString(), u"INSTALL-1"_s);
    EXPECT_EQ(xml.value(u"installstring"_s).toString(), u"INSTALL-1"_s);
    EXPECT_EQ(xml.value(u"description"_s).toString(),
              u"ZulBuildJobName:(nil) ZulLibrary:lib 1.2 ZulToolkit:tk 3"_s);
    EXPECT_TRUE(xml.value(u"systemversion"_s).toString().contains(u'('));
    const QStringList keys = xml.keys();
    for (const QString& name : {u"platform"_s, u"senderversion"_s, u"version"_s})
        EXPECT_TRUE(keys.contains(name)) << name.toStdString();
}

TEST_F(CrashUploadTest, AnAttachmentIsASecondPartAndAnUnreadableOneIsLeftOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"support.txt"_s);
    ASSERT_TRUE(fnd::FileManager::writeData(path, "bundle bytes").ok());
    useMode(u"201"_s);
    auto sender = uploader();
    ASSERT_TRUE(
        sender->uploadCrashContent(u"text"_s, u"a1"_s, u"CRASH-ATT"_s, u"Vesquor"_s, {}, {}, {}, path));
    ASSERT_TRUE(sender->uploadCrashContent(u"text"_s, u"a1"_s, u"CRASH-NOATT"_s, u"Vesquor"_s, {}, {}, {},
                                           dir.filePath(u"missing.txt"_s)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->count() == 2; }, 30));
    for (const auto& record : peer_->records(2)) {
        const QJsonArray parts = record.value(u"parts"_s).toArray();
        if (record.value(u"xml"_s).toObject().value(u"uuid"_s).toString() == u"CRASH-ATT"_s) {
            ASSERT_EQ(parts.size(), 2);
            EXPECT_EQ(parts[1].toObject().value(u"name"_s).toString(), u"attachment0"_s);
            EXPECT_EQ(parts[1].toObject().value(u"filename"_s).toString(), u"support.txt"_s);
            EXPECT_EQ(parts[1].toObject().value(u"payload"_s).toString(), u"bundle bytes"_s);
        } else {
            EXPECT_EQ(parts.size(), 1);
        }
    }
}

TEST_F(CrashUploadTest, ASecondUploadOfAQueuedCrashIsNotAddedAndMissingValuesAreRefused) {
    useMode(u"stall"_s);
    auto sender = uploader();
    ASSERT_TRUE(sender->uploadCrashContent(u"text"_s, u"a1"_s, u"CRASH-TWICE"_s, u"Vesquor"_s));
    ASSERT_TRUE(sender->uploadCrashContent(u"text"_s, u"a1"_s, u"CRASH-TWICE"_s, u"Vesquor"_s));
    EXPECT_FALSE(sender->uploadCrashContent(QString(), u"a1"_s, u"CRASH-EMPTY"_s, u"Vesquor"_s));
    EXPECT_FALSE(sender->uploadCrashContent(u"text"_s, QString(), u"CRASH-EMPTY"_s, u"Vesquor"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->count() >= 1; }, 30));
    testsupport::drainMainQueue();
    TvnCrashNetworkingManager::sharedInstance().uploadQueue().waitUntilAllOperationsAreFinished();
    testsupport::drainMainQueue();
    EXPECT_EQ(delegate_->count(), 1u);
}

TEST_F(CrashUploadTest, DestroyingAnUploaderCancelsOnlyItsOwnUploads) {
    useMode(u"stall"_s);
    auto first = uploader();
    auto second = uploader();
    ASSERT_TRUE(first->uploadCrashContent(u"text"_s, u"a1"_s, u"CRASH-FIRST"_s, u"Vesquor"_s));
    ASSERT_TRUE(second->uploadCrashContent(u"text"_s, u"a1"_s, u"CRASH-SECOND"_s, u"Vesquor"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return peer_->records().size() == 2; }, 10));
    first.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->count() == 2; }, 30));
    std::map<QString, TVNHockeyCrashUploadResponse> outcomes(delegate_->outcomes.begin(),
                                                             delegate_->outcomes.end());
    // Cut off while running: a server error; the other one ran into its own time-out.
    EXPECT_EQ(outcomes[u"CRASH-FIRST"_s], TVNHockeyUploadFailedWithServerError);
    EXPECT_EQ(outcomes[u"CRASH-SECOND"_s], TVNHockeyUploadFailedWithNetworkError);
}

// An upload cancelled while it waits in the queue never reaches the service: the delegate hears that
// it was cancelled (not of a network failure), and the log says it was cancelled at its start.
TEST_F(CrashUploadTest, AnUploadCancelledBeforeItStartsSendsNothingAndIsReportedCancelled) {
    useMode(u"201"_s);
    auto& queue = TvnCrashNetworkingManager::sharedInstance().uploadQueue();
    queue.setSuspended(true);
    const std::shared_ptr<void> resume(nullptr, [&queue](void*) { queue.setSuspended(false); });
    auto sender = uploader();
    ASSERT_TRUE(sender->uploadCrashContent(u"text"_s, u"a1"_s, u"CRASH-NEVER-STARTED"_s, u"Vesquor"_s));
    TvnCrashNetworkingManager::sharedInstance().cancelAllOperations();
    queue.setSuspended(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate_->count() == 1; }, 30));
    EXPECT_EQ(delegate_->outcomes.front(),
              std::make_pair(u"CRASH-NEVER-STARTED"_s, TVNHockeyUploadOperationCancelled));
    EXPECT_TRUE(peer_->records().empty()) << "nothing reached the service";
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  u"Operation was cancelled at start for crash with ID : CRASH-NEVER-STARTED"_s)
                  .size(),
              1u);
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  u"Crash upload Operation with ID : CRASH-NEVER-STARTED , has been cancelled."_s)
                  .size(),
              1u);
}

// ---- The crash reporter ----

TEST(CrashReportRewrites, KeyAndIdentifierLines) {
    using S = CrashReportingService;
    struct Row {
        QString text;
        QString expected;
    };
    const std::vector<Row> keyRows = {
        {u"Process: x\n"_s, u"Process: x\n"_s},
        {u"CrashReporter Key:   TODO\nTODO later\n"_s, u"CrashReporter Key:   ID-9\nTODO later\n"_s},
        {u"CrashReporter Key:   todo\n"_s, u"CrashReporter Key:   todo\n"_s},
        {u"a\n  CrashReporter Key:\tTODO  \nb"_s, u"a\n  CrashReporter Key:\tID-9  \nb"_s},
    };
    for (const auto& row : keyRows)
        EXPECT_EQ(S::replaceCrashReporterKeyTODOWithCrashReportingUniqueId(u"ID-9"_s, row.text),
                  row.expected);
    EXPECT_EQ(
        S::replaceCrashReporterKeyTODOWithCrashReportingUniqueId(QString(), u"CrashReporter Key: TODO"_s),
        u"CrashReporter Key: TODO"_s);
    EXPECT_EQ(S::removeAppBundleIdentifierWithDefaultIdentifier(
                  u"Identifier:   com.x.y\n  Identifier: a.b\n"_s, u"com.tovrin.default"_s),
              u"Identifier:      com.tovrin.default\n  Identifier: a.b\n"_s);
    EXPECT_EQ(S::stringForTVNHockeyCrashUploadResponse(4), u"TvnHockeyUploadFailedWithPermanentError"_s);
    EXPECT_EQ(S::stringForTVNHockeyCrashUploadResponse(9), u"Unknown"_s);
}

class CrashReporterTest : public CrashUploadTest {
protected:
    std::shared_ptr<CrashReportingService> service(quint64 flags = 1) {
        CrashReportingService::Configuration configuration;
        configuration.uniqueAppInstallationIdentifier = u"INSTALL-7"_s;
        configuration.userAgent = u"Vesquor/1.0"_s;
        configuration.appHockeyId = u"0123456789abcdef0123456789abcdef"_s;
        configuration.appBundleId = u"com.tovrin.vesquor"_s;
        configuration.appDefaultBundleId = u"com.tovrin.default"_s;
        configuration.crashReporterFlags = flags;
        configuration.persistentStorePath = dir_.filePath(u"com.TvnCrashReporting.sqlite"_s);
        configuration.timerInterval = 0.2;
        return CrashReportingService::create(configuration);
    }
    QTemporaryDir dir_;
};

TEST_F(CrashReporterTest, AnAcceptedReportIsDeletedAndTheTimerStops) {
    useMode(u"201"_s);
    auto reporter = service();
    reporter->startCrashReportingService();
    reporter->drain();
    EXPECT_FALSE(reporter->isTimerPending()); // an empty store starts nothing
    reporter->createCrashReportRecord(u"C-OK"_s, u"Identifier:   com.x\nCrashReporter Key:   TODO\n"_s,
                                      u"Vesquor"_s, u"lib"_s, u"tk"_s, u"job"_s);
    reporter->startCrashReportingService();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reporter->storedReports().isEmpty(); }, 30));
    const auto records = peer_->records(1);
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].value(u"xml"_s).toObject().value(u"log"_s).toString(),
              u"Identifier:      com.tovrin.default\nCrashReporter Key:   INSTALL-7\n"_s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !reporter->isTimerPending(); }, 10));
}

TEST_F(CrashReporterTest, ServerErrorsCountAndTheFifthEndsTheReportWhileNetworkErrorsNeverCount) {
    useMode(u"500"_s);
    auto reporter = service(0);
    reporter->createCrashReportRecord(u"C-500"_s, u"text"_s, u"Vesquor"_s, {}, {}, {});
    reporter->startCrashReportingService();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reporter->storedReports().isEmpty(); }, 60));
    EXPECT_EQ(peer_->records().size(), 5u);
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Crash UUID C-500 is failed to upload."_s).empty());

    peer_->clear();
    useMode(u"drop"_s);
    reporter->createCrashReportRecord(u"C-NET"_s, u"text"_s, u"Vesquor"_s, {}, {}, {});
    reporter->startCrashReportingService();
    ASSERT_TRUE(testsupport::waitUntil([&] { return peer_->records().size() >= 7; }, 60));
    EXPECT_EQ(reporter->storedReports().value(u"C-NET"_s).toInt(), 0);
    EXPECT_TRUE(reporter->isTimerPending());
}

TEST_F(CrashReporterTest, WipingTheStoreRemovesItsSideFilesAndLeavesAnEmptyStore) {
    useMode(u"stall"_s);
    auto reporter = service();
    reporter->createCrashReportRecord(u"C-WIPE"_s, u"secret report text"_s, u"Vesquor"_s, {}, {}, {});
    reporter->drain();
    const QString path = reporter->persistentStorePath();
    auto holdsReportText = [&] {
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
            QFile file(path + suffix);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("secret report text"))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QFile::exists(path + u"-wal"_s));
    ASSERT_TRUE(holdsReportText());
    EXPECT_TRUE(CrashReportingService::deleteCrashReportStore(path).ok());
    EXPECT_FALSE(holdsReportText());
    EXPECT_TRUE(reporter->storedReports().isEmpty());
    reporter.reset();
    auto next = service();
    EXPECT_TRUE(next->storedReports().isEmpty()); // nothing replayed from an old journal
    EXPECT_FALSE(CrashReportingService::deleteCrashReportStore(dir_.filePath(u"none.sqlite"_s)).ok());
}

TEST_F(CrashReporterTest, InLowPowerModeTicksUploadNothing) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(u"sys/firmware/acpi"_s));
    ASSERT_TRUE(
        fnd::FileManager::writeData(root.filePath(u"sys/firmware/acpi/platform_profile"_s), "low-power\n")
            .ok());
    fnd::Device::setSystemRootForTesting(root.path());
    useMode(u"201"_s);
    auto reporter = service();
    reporter->createCrashReportRecord(u"C-LOW"_s, u"text"_s, u"Vesquor"_s, {}, {}, {});
    reporter->startCrashReportingService();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return !testsupport::loggedLinesContaining(
                        u"Crash reporting upload is not performed for device in low power mode."_s)
                        .empty();
        },
        10));
    EXPECT_TRUE(peer_->records().empty());
    fnd::Device::setSystemRootForTesting({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return reporter->storedReports().isEmpty(); }, 30));
}

} // namespace CrashUploadTest
