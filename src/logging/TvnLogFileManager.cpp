/*
 * Decides where a logger's files live, what they are called and which old ones are deleted. The
 * constructors all end in the one that takes a clock, which fixes the folder once through
 * folderFor. From then on createNewLogFile does the work: it builds a name from the application
 * name and the clock, writes the header row for the logger type, and then prunes old files. The
 * clock can be passed in, so the time in a file name need not be the system's.
 */
#include "logging/TvnLogFileManager.h"

#include "logging/TvnLogMessageFormatter.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

// A blank name counts as none: "  " gives the default name, " Mail " gives "Mail".
QString loggerNameOrDefault(const QString& name) {
    return TvnLogFileManager::trimPath(name).value_or(kTvnDefaultLoggerName);
}
} // namespace

std::optional<QString> TvnLogFileManager::trimPath(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool TvnLogFileManager::checkLogsDirectoryPath(const QString& path) {
    bool isDirectory = false;
    // The order matters: isDirectory holds an answer only after fileExists has run.
    return !path.isEmpty() && fnd::FileManager::fileExists(path, &isDirectory) && isDirectory;
}

QString TvnLogFileManager::rootLogsDirectory() {
    // Worked out on the first call and kept for the life of the process.
    static const QString root = fnd::Paths::join(fnd::Paths::documentsDirectory(), kTvnLogsFolderName);
    return root;
}

// For logger "Mail", an existing directory gives <directory>/<logs folder name>/Mail; a blank or
// missing one, or a path to a plain file, falls back to rootLogsDirectory()/Mail.
QString TvnLogFileManager::folderFor(const QString& loggerName, const QString& loggerDirectoryPath) {
    const std::optional<QString> folder = trimPath(loggerDirectoryPath);
    const QString base = folder && checkLogsDirectoryPath(*folder)
                             ? fnd::Paths::join(*folder, kTvnLogsFolderName)
                             : rootLogsDirectory();
    return fnd::Paths::join(base, loggerName);
}

TvnLogFileManager::TvnLogFileManager()
    : TvnLogFileManager(kTvnDefaultLoggerName, 0, QString()) {}

TvnLogFileManager::TvnLogFileManager(const QString& logsDirectory)
    : TvnLogFileManager(kTvnDefaultLoggerName, 0, QString(), logsDirectory.trimmed()) {}

TvnLogFileManager::TvnLogFileManager(const QString& loggerName, qint64 loggerType, const QString& appName)
    : TvnLogFileManager(loggerName, loggerType, appName, QString()) {}

// The base class is built before the members, so it cannot read logsDirectoryPath_ and the folder
// is computed for each. Both calls must keep the same arguments, or the base and this class would
// disagree on the folder.
TvnLogFileManager::TvnLogFileManager(const QString& loggerName, qint64 loggerType, const QString& appName,
                                     const QString& loggerDirectoryPath, Clock clock)
    : logfw::LogFileManager(folderFor(loggerNameOrDefault(loggerName), loggerDirectoryPath))
    , logsDirectoryPath_(folderFor(loggerNameOrDefault(loggerName), loggerDirectoryPath))
    , loggerName_(loggerNameOrDefault(loggerName))
    , loggerType_(loggerType)
    , appName_(appName)
    , clock_(clock ? std::move(clock) : Clock(&fnd::Date::now)) {
    // The logs folder holding this logger's folder is owner-only too: mended when an earlier version
    // left it open to others (the logger's own folder is mended when it is opened).
    (void)fnd::FileManager::makePrivate(QFileInfo(logsDirectoryPath_).path());
    logfw::consoleLog(
        fnd::format(u"TVNLogger : Initialising TvnLogFileManager %@ with properties loggerName = %@ , "
                    u"loggerDirectoryPath = %@, loggerType = %d, appName = %@",
                    static_cast<const void*>(this), loggerName_, logsDirectoryPath_, loggerType_,
                    appName_.isEmpty() ? QVariant() : QVariant(appName_)));
}

QString TvnLogFileManager::appName() const {
    return appName_.isEmpty() ? tvnDefaultAppName() : appName_;
}

bool TvnLogFileManager::isLogFile(const QString&) const {
    return true;
}

QString TvnLogFileManager::formattedStringFromDate(const fnd::Date& date) {
    // The pattern ends at the second, so two names made within one second are equal. The zone
    // offset at the end keeps names apart when an hour repeats as the clocks go back.
    fnd::DateFormatter& formatter = fnd::DateFormatter::threadLocal(
        QStringLiteral("TvnFileNameDateFormatter"), [](fnd::DateFormatter& f) {
            f.setTimeZone(fnd::TimeZone::systemTimeZone());
            f.setDateFormat(QStringLiteral("yyyy-MM-dd-HH-mm-ssZ"));
        });
    return formatter.stringFromDate(date);
}

QString TvnLogFileManager::currentTimeStamp() const {
    return formattedStringFromDate(clock_());
}

QString TvnLogFileManager::newLogFileName() const {
    QString name = appName();
    // "My App (Beta)" becomes "My_App__Beta_". Replacing "/" also keeps the application name from
    // adding a folder level to the path.
    static const QString unsafe = QStringLiteral("<>()#&\"'`${}/ ");
    for (QChar& c : name) {
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    }
    return fnd::format(u"%s%@_%@.csv", "TvnLog_", name, currentTimeStamp());
}

QString TvnLogFileManager::headersForLogFile() const {
    return TvnLogMessageFormatter::headerForLoggerType(static_cast<int>(loggerType_));
}

std::optional<QString> TvnLogFileManager::createNewLogFile() {
    const QString path = fnd::Paths::join(logsDirectory(), newLogFileName());
    // An existing file is returned untouched, without a second header row and without pruning.
    if (fnd::FileManager::fileExists(path))
        return path; // a second roll within the same second continues that file
    // Not atomic: the file must not exist yet, and log files are never replaced.
    if (!fnd::FileManager::writeData(path, headersForLogFile().toUtf8(), fnd::FileProtection::None, false))
        return std::nullopt;
    // Runs only after the new file has been written, so a failed creation deletes nothing.
    deleteOldLogFiles();
    return path;
}

void TvnLogFileManager::deleteOldLogFiles() {
    // A maximum of 0 means no limit.
    const unsigned max = maximumNumberOfLogFiles();
    if (max == 0)
        return;
    QStringList candidates = sortedLogFilePaths();
    // An unarchived first entry is taken as the file in use: it is neither deleted nor counted.
    // With a maximum of 3 and six files, five candidates remain, those at index 3 and 4 go, and
    // four files are left. Were the first archived, three would be left.
    if (!candidates.isEmpty() && !isArchived(candidates.first()))
        candidates.removeFirst();
    // A file that cannot be removed is skipped, and the loop goes on with the next.
    for (qsizetype i = max; i < candidates.size(); ++i)
        (void)fnd::FileManager::removeItem(candidates.at(i));
}
