// The support information, the application-information file and the zipped log bundle.
#include "FileModes.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "logging/TvnNetworkInformation.h"
#include "logging/ZipArchive.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace log_bundle_test {

using testsupport::runPython;

// Relies on starting with nothing stored: after the refused first call, auxiliarySupportInfo()
// must still give no dictionary at all, not an empty one.
TEST(LogBundle, SupportInformationIsStoredAndWrittenAfterTheFixedLines) {
    // The value comes first and the key second. An empty key is refused and leaves the store
    // uncreated, which the next line checks.
    EXPECT_FALSE(TvnLogManager::addStringToSupportBundle(QStringLiteral("x"), QString()));
    EXPECT_FALSE(TvnLogManager::auxiliarySupportInfo());
    EXPECT_TRUE(TvnLogManager::addStringToSupportBundle(QStringLiteral("Mozilla/5.0 (X11)"),
                                                        QStringLiteral("UserAgent_HTTP")));
    // Without a second argument the dictionary is merged into what is stored, so the user agent
    // added above stays.
    EXPECT_TRUE(TvnLogManager::addDictionaryToSupportBundle(
        QVariantMap{{QStringLiteral("Managed"), QStringLiteral("NO")}}));

    // A value that is no property-list type is refused and the stored dictionary is unchanged.
    EXPECT_FALSE(TvnLogManager::addDictionaryToSupportBundle(
        QVariantMap{{QStringLiteral("bad"), QVariant::fromValue(QObject::tr("x").toUcs4())}}));
    // The two entries are UserAgent_HTTP and Managed. A refused dictionary that was partly merged
    // would make this three.
    const auto stored = TvnLogManager::auxiliarySupportInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2);

    // Empty parts are skipped, so the indexes below count only lines that hold text, and a closing
    // line break does not add a ninth.
    const QStringList lines =
        TvnLogManager::infoTextFileContent().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Six fixed lines, at indexes 0 to 5, and then the two stored entries. A new fixed line shifts
    // the indexes of the stored ones and changes this count.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Application : Vesquor (")));
    EXPECT_EQ(lines.at(5), QStringLiteral("TovrinLogger SDK version : 2.3"));
    // Managed was added second but is written first, as the entries come out in key order and not
    // in the order of adding.
    EXPECT_EQ(lines.at(6), QStringLiteral("Managed : NO"));
    EXPECT_EQ(lines.at(7), QStringLiteral("UserAgent_HTTP : Mozilla/5.0 (X11)"));

    // With true as the second argument the dictionary replaces the stored one, so both earlier
    // entries are gone and only the new key is left.
    EXPECT_TRUE(TvnLogManager::addDictionaryToSupportBundle(QVariantMap{{QStringLiteral("Only"), 1}}, true));
    EXPECT_EQ(TvnLogManager::auxiliarySupportInfo()->keys(), QStringList{QStringLiteral("Only")});
}

TEST(LogBundle, SupportFileErrors) {
    struct Case {
        QVariant content;
        QString name;
        int code;
    };
    // Each row breaks a single rule: a number is no accepted content, a null variant counts as
    // missing data, and valid text with no file name fails on the name alone.
    const Case cases[] = {
        {QVariant(12), QStringLiteral("a.txt"), TvnLoggerErrorInvalidDataType},
        {QVariant(), QStringLiteral("a.txt"), TvnLoggerErrorNilData},
        {QVariant(QStringLiteral("text")), QString(), TvnLoggerErrorNilFileName},
    };
    for (const Case& c : cases) {
        // A fresh error for each row, so that a code left over from the row before cannot satisfy
        // the checks.
        fnd::Error error;
        EXPECT_FALSE(TvnLogManager::writeConfigInfoToSupportBundle(c.content, c.name, &error));
        EXPECT_EQ(error.domain(), kTvnLoggerErrorDomain);
        EXPECT_EQ(error.code(), c.code);
    }
    fnd::Error error;
    // A name that already begins with TvnLog_ is used as it stands, while cfg.plist below is
    // stored as TvnLog_cfg.plist. The content may be text or a dictionary.
    ASSERT_TRUE(TvnLogManager::writeConfigInfoToSupportBundle(QStringLiteral("a"),
                                                              QStringLiteral("TvnLog_cfg.txt"), &error));
    // The folder is optional and is dereferenced without a check, so this has to follow a write
    // that succeeded.
    const QString folder = *TvnLogManager::logsDirectory();
    EXPECT_TRUE(fnd::FileManager::fileExists(folder + QStringLiteral("/TvnLog_cfg.txt")));
    ASSERT_TRUE(TvnLogManager::writeConfigInfoToSupportBundle(QVariantMap{{QStringLiteral("k"), 1}},
                                                              QStringLiteral("cfg.plist"), &error));
    EXPECT_TRUE(fnd::FileManager::fileExists(folder + QStringLiteral("/TvnLog_cfg.plist")));
    // Removal takes the name the caller gave when writing, without the prefix, and has to add the
    // prefix itself to find TvnLog_cfg.plist.
    EXPECT_TRUE(
        TvnLogManager::removeConfigFileFromSupportBundleWithName(QStringLiteral("cfg.plist"), &error));
    EXPECT_FALSE(fnd::FileManager::fileExists(folder + QStringLiteral("/TvnLog_cfg.plist")));
}

TEST(LogBundle, HardwareNames) {
    EXPECT_EQ(TvnLogManager::hardwareNameForCode(QStringLiteral("iPad6,3")),
              QStringLiteral("iPad Pro (9.7 inch - A1673)"));
    // Blanks around the code are trimmed before the lookup. A code with no entry comes back
    // unchanged, as x86_64 does, and one that is blank after trimming gives the plain iPhone.
    EXPECT_EQ(TvnLogManager::hardwareNameForCode(QStringLiteral(" iPhone8,4 ")), QStringLiteral("iPhone SE"));
    EXPECT_EQ(TvnLogManager::hardwareNameForCode(QStringLiteral("x86_64")), QStringLiteral("x86_64"));
    EXPECT_EQ(TvnLogManager::hardwareNameForCode(QStringLiteral("  ")), QStringLiteral("iPhone"));
}

// Makes a round trip: appSpecificInfo() writes the text, infoFromConfigString() parses it, and
// each key of currentAppInfo() must come back with its value. The parser may return further keys
// without failing here.
TEST(LogBundle, ApplicationInformationReadsBackIncludingValuesWithColons) {
    const QVariantMap current = TvnLogManager::currentAppInfo();
    const auto parsed = TvnLogManager::infoFromConfigString(TvnLogManager::appSpecificInfo());
    ASSERT_TRUE(parsed);
    for (const QString& key : current.keys())
        EXPECT_EQ(parsed->value(key), current.value(key)) << key.toStdString();

    // The values hold colons themselves, so cutting a line at each colon would lose text: "Last
    // sync : 12:30:00" must give 12:30:00. A line with no separator, such as "nonsense", does not
    // make the parse fail.
    const auto withColon = TvnLogManager::infoFromConfigString(QStringLiteral(
        "Device name : host:8080\nLast sync : 12:30:00\nApplication : Name (1.0 (7))\nnonsense\n"));
    ASSERT_TRUE(withColon);
    // A known label is translated to its key, Device name to deviceName, while an unknown one such
    // as Last sync stays a key under its own text.
    EXPECT_EQ(withColon->value(QStringLiteral("deviceName")).toString(), QStringLiteral("host:8080"));
    EXPECT_EQ(withColon->value(QStringLiteral("Last sync")).toString(), QStringLiteral("12:30:00"));
    EXPECT_EQ(withColon->value(QStringLiteral("appBuild")).toString(), QStringLiteral("7"));
    // The text has no line for the system version, so the parser fills in a default instead of
    // leaving the key out.
    EXPECT_EQ(withColon->value(QStringLiteral("osVersion")).toString(), QStringLiteral("Unknown-os-version"));

    // The outer parentheses hold the version and the inner ones the build: from "Vesquor (1.2
    // (34))" the version is 1.2. Blanks around the summary do no harm, but a summary without
    // parentheses gives nothing.
    const auto summary = TvnLogManager::appInfoFromSummary(QStringLiteral(" Vesquor (1.2 (34)) "));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->value(QStringLiteral("appVersion")).toString(), QStringLiteral("1.2"));
    EXPECT_FALSE(TvnLogManager::appInfoFromSummary(QStringLiteral("no parentheses")));
    EXPECT_FALSE(TvnLogManager::infoFromConfigString(std::nullopt));
}

TEST(LogBundle, ZipHoldsEveryPlainFileOfTheLogFolderAndReadsBack) {
    TVN_LOG(TVNLOG_INFO, u"a line for the bundle");
    // Waits until the line is written, because the folder and the file listed next come into being
    // through logging.
    TVNLOG_flush();
    const QString diagnostics = *TvnLogManager::diagnosticsLogsDirectory();
    const QStringList csvs = QDir(diagnostics).entryList(QDir::Files);
    // Exactly one file is needed, as its name carries a time and is taken from this list for the
    // expected entries further down.
    ASSERT_EQ(csvs.size(), 1);
    // This file was not made by the logger. It shows that the bundle is filled from what lies in
    // the folder and not from the logger's own list.
    ASSERT_TRUE(fnd::FileManager::writeData(diagnostics + QStringLiteral("/second.csv"), "x\n"));

    const auto result = TVNLOG_compressLogs();
    ASSERT_TRUE(result);
    const QString zipPath = result->value(QStringLiteral("tvnCompressedLogFolderPath")).toString();
    EXPECT_EQ(zipPath, fnd::Paths::documentsDirectory() + QStringLiteral("/TovrinLogs.zip"));
    EXPECT_EQ(result->value(QStringLiteral("tvnCompressedLogFolderMimeType")).toString(),
              QStringLiteral("application/zip"));
    EXPECT_EQ(result->value(QStringLiteral("tvnCompressedLogFolderName")).toString(),
              QStringLiteral("TovrinLogs.zip"));

    // Entry names are relative to the log folder, so they do not begin with TovrinLogs/.
    // TvnLog_AppInfo.txt was not written by the test but comes in with the bundling.
    const auto entries = testsupport::zipEntries(zipPath);
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries,
              (QStringList{QStringLiteral("Diagnostics/") + csvs.first(),
                           QStringLiteral("Diagnostics/second.csv"), QStringLiteral("TvnLog_AppInfo.txt")}));

    // Reading the information back extracts into a fresh folder and removes it afterwards.
    const QString beside = fnd::Paths::documentsDirectory() + QStringLiteral("/TovrinLogs");
    const auto info = TvnLogManager::appInfoFromLogsZipPath(zipPath);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(QStringLiteral("appName")).toString(), QStringLiteral("Vesquor"));
    EXPECT_TRUE(QDir(beside).exists()); // the log folder itself is untouched
    // The pattern needs a dot after TovrinLogs, so the log folder itself does not match, and
    // QDir::Dirs leaves out TovrinLogs.zip. What remains would be an extraction folder that was
    // not removed.
    const QStringList leftovers = QDir(fnd::Paths::documentsDirectory())
                                      .entryList(QStringList{QStringLiteral("TovrinLogs.*")}, QDir::Dirs);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(' ')).toStdString();
}

// The logs name the user's servers and accounts: the log folders, the log files, the support files
// and the zipped bundle are owner-only, whatever the umask.
TEST(LogBundle, TheLogFoldersFilesAndBundleAreOwnerOnly) {
    // With 022 a plain create gives 0755 for folders and 0644 for files, so owner-only modes can
    // come only from code that asks for them.
    const testsupport::ScopedUmask umask(022);
    TVN_LOG(TVNLOG_INFO, u"a line for the bundle");
    TVNLOG_flush();
    fnd::Error error;
    ASSERT_TRUE(TvnLogManager::writeConfigInfoToSupportBundle(QStringLiteral("a"),
                                                              QStringLiteral("TvnLog_cfg.txt"), &error));
    ASSERT_TRUE(TVNLOG_compressLogs());

    const auto items = testsupport::itemModesBelow(fnd::Paths::documentsDirectory());
    QStringList paths;
    for (const auto& item : items)
        paths << item.path;
    // Makes sure the items are there to be judged. Without this, the mode check at the end would
    // also pass on an empty list.
    for (const QString& expected :
         {QStringLiteral("TovrinLogs"), QStringLiteral("TovrinLogs/Diagnostics"),
          QStringLiteral("TovrinLogs/TvnLog_cfg.txt"), QStringLiteral("TovrinLogs.zip")})
        EXPECT_TRUE(paths.contains(expected)) << expected.toStdString();
    // The log file's name changes with the time, so it is counted here instead of being looked up
    // by name in the list above.
    EXPECT_EQ(QDir(*TvnLogManager::diagnosticsLogsDirectory()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(testsupport::itemsNotPrivate(items), QStringList()) << paths.join(u' ').toStdString();
}

// Log folders and a log file an earlier version left open to others are made owner-only when the
// logger opens them; the file goes on with its lines.
TEST(LogBundle, LogFoldersAndFilesLeftOpenToOthersAreMendedWhenOpened) {
    const testsupport::ScopedUmask umask(022);
    const QString root = fnd::Paths::documentsDirectory() + QStringLiteral("/TovrinLogs");
    const QString folder = root + QStringLiteral("/Diagnostics");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The name follows the logger's own pattern with its app name, so the logger takes the file
    // for one of its own and continues it.
    const QString earlier = folder + QStringLiteral("/TvnLog_Vesquor_2026-01-01-00-00-00+0000.csv");
    ASSERT_TRUE(fnd::FileManager::writeData(earlier, "header\nan earlier line\n", fnd::FileProtection::None));
    // The modes are set outright, so the starting state does not depend on what mkpath() or
    // writeData() gave. This has to happen before the first log line, which opens the file.
    for (const auto& [path, mode] :
         {std::pair{root, 0755}, std::pair{folder, 0755}, std::pair{earlier, 0644}})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);

    TVN_LOG(TVNLOG_INFO, u"a line after the mending");
    TVNLOG_flush();

    EXPECT_EQ(testsupport::permissionsOf(root), 0700);
    EXPECT_EQ(testsupport::permissionsOf(folder), 0700);
    EXPECT_EQ(testsupport::permissionsOf(earlier), 0600);
    // Still one file: the logger went on with the earlier one. A second file would mean the modes
    // were checked on a file no longer in use.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    // A failed read becomes an empty text, which then fails the checks below instead of
    // dereferencing nothing.
    const QString text = QString::fromUtf8(fnd::FileManager::readData(earlier).valueOr(QByteArray()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("header\nan earlier line\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("a line after the mending"))) << text.toStdString();
}

TEST(LogBundle, NoLogFolderAndNoSupportInformationGivesNothing) {
    // Asked before and after the bundling, so that an attempt that gives nothing but leaves a log
    // folder behind would show.
    EXPECT_FALSE(TvnLogManager::logsDirectoryAtDirectoryPath(QString(), false));
    EXPECT_FALSE(TvnLogManager::createZippedLogFiles());
    EXPECT_FALSE(TvnLogManager::logsDirectoryAtDirectoryPath(QString(), false));

    // With support information, a bundle is made from a temporary folder that is removed again.
    ASSERT_TRUE(TvnLogManager::addStringToSupportBundle(QStringLiteral("v"), QStringLiteral("k")));
    const auto result = TvnLogManager::createZippedLogFiles();
    ASSERT_TRUE(result);
    // There is no log folder, so the bundle holds only the stored entries, and the file with the
    // application information is not added.
    EXPECT_EQ(testsupport::zipEntries(result->value(QStringLiteral("tvnCompressedLogFolderPath")).toString()),
              QStringList{QStringLiteral("TvnLog_CustomAppInfo.txt")});
    EXPECT_FALSE(TvnLogManager::logsDirectoryAtDirectoryPath(QString(), false));
}

TEST(LogBundle, ExtractionRefusesEntriesOutsideItsFolder) {
    QTemporaryDir work;
    struct Case {
        const char* entry;
        bool safe;
    };
    // The rows are a step up at the start, an absolute path, a path that climbs out midway
    // (a/../../x goes one level above the folder), one with backslashes, and an ordinary nested
    // path that must still be extracted.
    for (const Case& c : {Case{"../escape.txt", false}, Case{"/etc/abs.txt", false}, Case{"a/../../x", false},
                          Case{"dir\\\\win.txt", false}, Case{"ok/inner.txt", true}}) {
        const QString zip = work.filePath(QStringLiteral("case.zip"));
        const QString out = work.filePath(QStringLiteral("out"));
        // The target folder is emptied for each row, so that a file from the row before cannot
        // affect the outcome. The archive is simply overwritten.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // Python's zipfile writes the archive, so the entry names do not pass through the code
        // under test on their way in.
        ASSERT_TRUE(runPython(QStringLiteral("import sys, zipfile\n"
                                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                             "    z.writestr(sys.argv[2], 'payload')\n"),
                              {zip, QString::fromLatin1(c.entry)}));
        const auto extracted = ZipArchive::extractAll(zip, out);
        EXPECT_EQ(extracted.ok(), c.safe) << c.entry;
        // This is where "../escape.txt" would land when resolved from the out folder, one level up
        // in the work folder.
        EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("escape.txt"))));
    }
    // Damaged input is an error, not a crash.
    const QString junk = work.filePath(QStringLiteral("junk.zip"));
    // The data begins with the signature of a ZIP entry, so a look at the first four bytes alone
    // would accept it.
    ASSERT_TRUE(fnd::FileManager::writeData(junk, "PK\x03\x04 not really a zip"));
    EXPECT_FALSE(ZipArchive::extractAll(junk, work.path()).ok());
    EXPECT_FALSE(TvnLogManager::appInfoForZipPath(junk));
}

TEST(LogBundle, UnreachableHostUsesTheLoopbackAddress) {
    // The forced status is shared by the whole process, so it must be lifted at the end. The
    // checks between are all EXPECT, which do not leave the test early. An ASSERT that failed here
    // would leave the status forced for later tests.
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::NotReachable);
    TvnNetworkInformation info;
    EXPECT_EQ(info.howIsHostReachable(QStringLiteral("mail.example.com")), 0);
    EXPECT_EQ(info.ipAddressToGetToGivenHostName(QStringLiteral("mail.example.com")),
              QStringLiteral("127.0.0.1"));
    // A missing host name gives no address even now, so the loopback address stands for a named
    // host that cannot be reached.
    EXPECT_FALSE(info.ipAddressToGetToGivenHostName(QString()));
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

} // namespace log_bundle_test
