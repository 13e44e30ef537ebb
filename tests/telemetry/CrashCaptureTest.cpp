// Crash capture: helper children crash for real (null write, abort, stack overflow); the report made
// at the "next start" is checked against eu-addr2line and ends as an upload at the stand-in.
#include "telemetry/crashcapture/CrashCapture.h"

#include "LogCapture.h"
#include "PeerProcess.h"
#include "TelemetryPeer.h"
#include "TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "telemetry/crashreporter/CrashReportingService.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace CrashCaptureTest {

// Sanitizers of the test build would catch the crash themselves: the child leaves it to the handler.
const QStringList kChildEnvironment = {
    u"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:detect_leaks=0:use_sigaltstack=0"_s,
    u"UBSAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0"_s};

struct ReportFrame {
    QString module;
    quint64 address = 0;
    QString symbol;
};

// The crashed thread's frames and the binary images of a report.
std::vector<ReportFrame> framesOf(const QString& text, QMap<QString, quint64>* bases) {
    std::vector<ReportFrame> frames;
    static const QRegularExpression frameLine(u"^\\d+\\s+(\\S+)\\s+0x([0-9a-f]+) (.+?) \\+ \\d+"_s);
    static const QRegularExpression imageLine(u"^0x([0-9a-f]+) (\\S+) (\\S+)$"_s);
    bool inThread = false, inImages = false;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u"Thread 0 Crashed:"_s)) {
            inThread = true;
            continue;
        }
        if (line.startsWith(u"Binary Images:"_s)) {
            inThread = false;
            inImages = true;
            continue;
        }
        if (inThread) {
            const auto match = frameLine.match(line);
            if (match.hasMatch())
                frames.push_back(
                    {match.captured(1), match.captured(2).toULongLong(nullptr, 16), match.captured(3)});
        } else if (inImages) {
            const auto match = imageLine.match(line);
            if (match.hasMatch())
                bases->insert(match.captured(3), match.captured(1).toULongLong(nullptr, 16));
        }
    }
    return frames;
}

CrashCapture::PendingReport crashChild(const QString& directory, const QString& mode) {
    const auto result = testsupport::runProgram({QStringLiteral(VESQUOR_CRASH_HELPER), directory, mode}, 60,
                                                kChildEnvironment);
    EXPECT_TRUE(result);
    if (result) {
        EXPECT_EQ(result->exitCode, -1) << result->errors.toStdString();
    }
    const auto reports = CrashCapture::pendingReports(directory);
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? CrashCapture::PendingReport{} : reports.front();
}

TEST(CrashCapture, ACrashedChildLeavesAReportWhoseFramesMatchEuAddr2line) {
    struct Row {
        QString mode;
        QString exception;
        QString function;
    };
    const std::vector<Row> rows = {{u"nullwrite"_s, u"SIGSEGV"_s, u"crashHelperWriteThroughNull"_s},
                                   {u"abort"_s, u"SIGABRT"_s, u"crashHelperAbort"_s},
                                   {u"overflow"_s, u"SIGSEGV"_s, u"crashHelperRecurse"_s}};
    const QString helper = QFileInfo(QStringLiteral(VESQUOR_CRASH_HELPER)).canonicalFilePath();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode.toStdString());
        QTemporaryDir dir;
        const auto report = crashChild(dir.path(), row.mode);
        const QString& text = report.text;
        for (const QString& field :
             {u"Incident Identifier: "_s, u"CrashReporter Key:   TODO\n"_s,
              u"Process:             telemetry_crash_helper ["_s, u"Identifier:          "_s})
            EXPECT_TRUE(text.contains(field)) << field.toStdString();
        EXPECT_TRUE(text.contains(u"Exception Type:  "_s + row.exception + u'\n')) << text.toStdString();
        EXPECT_EQ(report.processName, u"telemetry_crash_helper"_s);

        QMap<QString, quint64> bases;
        const auto frames = framesOf(text, &bases);
        ASSERT_FALSE(frames.empty()) << text.toStdString();
        bool sawFunction = false;
        int checked = 0;
        // The first frames tell enough (a stack overflow has a hundred of the same).
        for (std::size_t i = 0; i < frames.size() && checked < 8; ++i) {
            const auto& frame = frames[i];
            if (frame.module != QFileInfo(helper).fileName() || !bases.contains(helper))
                continue;
            sawFunction = sawFunction || frame.symbol.contains(row.function);
            const quint64 relative = frame.address - (i == 0 ? 0 : 1) - bases.value(helper);
            const auto lookup = testsupport::runProgram({u"eu-addr2line"_s, u"-S"_s, u"-C"_s, u"-e"_s, helper,
                                                         u"0x"_s + QString::number(relative, 16)});
            ASSERT_TRUE(lookup);
            const QString symbol = QString::fromUtf8(lookup->output).section(u'\n', 0, 0).section(u'+', 0, 0);
            EXPECT_EQ(symbol, frame.symbol) << "frame " << i;
            ++checked;
        }
        EXPECT_TRUE(sawFunction) << text.toStdString();
        EXPECT_GE(checked, 2);
    }
}

TEST(CrashCapture, ARealCrashEndsAsAnUploadedReport) {
    auto& peer = telemetrypeer::TelemetryPeer::shared();
    peer.trust();
    peer.clear();
    fnd::UserDefaults::standardUserDefaults().setStringForKey(peer.url(u"/201/api/2/apps/"_s),
                                                              u"CrashUploadBaseURL"_s);
    QTemporaryDir dir;
    const auto result = testsupport::runProgram(
        {QStringLiteral(VESQUOR_CRASH_HELPER), dir.path(), u"nullwrite"_s}, 60, kChildEnvironment);
    ASSERT_TRUE(result);

    CrashReportingService::Configuration configuration;
    configuration.uniqueAppInstallationIdentifier = u"INSTALL-7"_s;
    configuration.userAgent = u"Vesquor/1.0"_s;
    configuration.appHockeyId = u"0123456789abcdef0123456789abcdef"_s;
    configuration.appBundleId = u"com.tovrin.vesquor"_s;
    configuration.persistentStorePath = dir.filePath(u"store/com.TvnCrashReporting.sqlite"_s);
    configuration.timerInterval = 0.2;
    auto service = CrashReportingService::create(configuration);
    EXPECT_EQ(CrashCapture::reportPendingCrashes(service, dir.path()), 1);
    EXPECT_TRUE(CrashCapture::pendingReports(dir.path()).empty());
    const auto records = peer.records(1, 30);
    ASSERT_EQ(records.size(), 1u);
    const QString log = records[0].value(u"xml"_s).toObject().value(u"log"_s).toString();
    EXPECT_TRUE(log.contains(u"Exception Type:  SIGSEGV"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"CrashReporter Key:   INSTALL-7\n"_s));
    EXPECT_TRUE(log.contains(u"crashHelperWriteThroughNull"_s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return service->storedReports().isEmpty(); }, 30));
    telemetrypeer::TelemetryPeer::untrust();
}

} // namespace CrashCaptureTest
