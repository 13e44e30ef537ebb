// The log folder, the support information, the application-information file and the zipped
// log bundle: class operations of TvnLogManager.
#include "logging/TvnLog.h"
#include "logging/TvnLogFileManager.h"
#include "logging/TvnLogManager.h"
#include "logging/ZipArchive.h"
#include "logging/framework/LogFramework.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <cstdlib>
#include <mutex>

namespace {

// Also the logger name that TvnLogManager's one-argument constructor passes on, so the folder
// named here is where that logger's files go; change both together.
const QString kDiagnosticsFolderName = QStringLiteral("Diagnostics");
// The zip lies in the base folder beside TovrinLogs, not inside it, so listing the log folder does
// not pick up the archive being written.
const QString kZipName = QStringLiteral("TovrinLogs.zip");
// New CSV log files carry this prefix too, so information files put in the folder are named like
// its logs.
const QString kFilePrefix = QStringLiteral("TvnLog_");
// Written before an existing log folder is zipped and read back by appInfoAtFolderPath. On disk it
// is TvnLog_AppInfo.txt, since writeConfigInfoToSupportBundle qualifies the name.
const QString kAppInfoFileName = QStringLiteral("AppInfo.txt");
// Used when there is no log folder but support information is stored: the file is then the
// bundle's content, and it is deleted again after zipping.
const QString kCustomAppInfoFileName = QStringLiteral("CustomAppInfo.txt");
// A marker rather than a real path: appInfoFromLogsZipPath answers it with the running
// application's own information instead of opening a zip.
const QString kCurrentLogsDirectory = QStringLiteral("tvnCurrentLogsDirectory");
const QString kLoggerVersion = QStringLiteral("2.3");

// These keys are the common vocabulary of currentAppInfo, defaultAppInfo and infoFromConfigString.
// A key added to one of them has to be added to the others, and to the text lines of
// appSpecificInfo, to survive being written and read back.
const QString kAppNameKey = QStringLiteral("appName");
const QString kAppVersionKey = QStringLiteral("appVersion");
const QString kAppBuildKey = QStringLiteral("appBuild");
const QString kHardwareModelKey = QStringLiteral("hardwareModel");
const QString kOsVersionKey = QStringLiteral("osVersion");
const QString kDeviceNameKey = QStringLiteral("deviceName");
const QString kDeviceModelKey = QStringLiteral("deviceModel");
const QString kLoggerVersionKey = QStringLiteral("LoggerVersionKey");

const QString kUnknownAppName = QStringLiteral("Unknown-appName");
const QString kUnknownVersion = QStringLiteral("Unknown-version");
const QString kUnknownBuild = QStringLiteral("Unknown-build");
const QString kUnknownHardware = QStringLiteral("Unknown-hardware-model");
const QString kUnknownOsVersion = QStringLiteral("Unknown-os-version");
const QString kUnknownDeviceName = QStringLiteral("Unknown-device-name");

// Puts the logger's own error domain on the code and text, which sets these errors apart from file
// manager errors passed through unchanged.
fnd::Error loggerError(int code, const QString& text) {
    return fnd::Error::withDescription(kTvnLoggerErrorDomain, code, text);
}

// The base folder: the caller's folder, trimmed, when it exists; else Documents.
QString baseFolder(const QString& folder) {
    // A null, blank or missing folder is not an error: the caller silently gets Documents. So
    // "/a/missing" and "" lead to the same place, and code that needs its own folder must create
    // it first.
    const QString trimmed = folder.trimmed();
    bool isDirectory = false;
    // A plain file at the path counts as no folder. The length test comes first so that an empty
    // path is not looked up.
    if (!trimmed.isEmpty() && fnd::FileManager::fileExists(trimmed, &isDirectory) && isDirectory)
        return trimmed;
    return fnd::Paths::documentsDirectory();
}

// The starting point of infoFromConfigString: with all eight keys filled in, a text that lacks
// some lines still yields a complete map.
QVariantMap defaultAppInfo() {
    return {{kAppNameKey, kUnknownAppName},        {kAppVersionKey, kUnknownVersion},
            {kAppBuildKey, kUnknownBuild},         {kHardwareModelKey, kUnknownHardware},
            {kOsVersionKey, kUnknownOsVersion},    {kDeviceNameKey, kUnknownDeviceName},
            {kDeviceModelKey, kUnknownDeviceName}, {kLoggerVersionKey, kLoggerVersion}};
}

// Keys are matched exactly, including case and the comma. A code that is not listed is not an
// error, as hardwareNameForCode then returns the code itself, so new devices can be added here at
// leisure.
const std::map<QString, QString>& hardwareNames() {
    // Built on the first call and shared afterwards; C++ makes this initialisation of a local
    // static safe between threads.
    static const std::map<QString, QString> names = {
        {QStringLiteral("iPhone1,1"), QStringLiteral("iPhone")},
        {QStringLiteral("iPhone1,2"), QStringLiteral("iPhone 3G")},
        {QStringLiteral("iPhone2,1"), QStringLiteral("iPhone 3GS")},
        {QStringLiteral("iPhone3,1"), QStringLiteral("iPhone 4 (GSM)")},
        {QStringLiteral("iPhone3,2"), QStringLiteral("iPhone 4 (A1332-8GB)")},
        {QStringLiteral("iPhone3,3"), QStringLiteral("iPhone 4 (CDMA)")},
        {QStringLiteral("iPhone4,1"), QStringLiteral("iPhone 4S")},
        {QStringLiteral("iPhone5,1"), QStringLiteral("iPhone 5 (A1428)")},
        {QStringLiteral("iPhone5,2"), QStringLiteral("iPhone 5 (A1429)")},
        {QStringLiteral("iPhone5,3"), QStringLiteral("iPhone 5c (A1456/A1532)")},
        {QStringLiteral("iPhone5,4"), QStringLiteral("iPhone 5c (A1507/A1516/A1529)")},
        {QStringLiteral("iPhone6,1"), QStringLiteral("iPhone 5s (A1433/A1453)")},
        {QStringLiteral("iPhone6,2"), QStringLiteral("iPhone 5s (A1457/A1518/A1530)")},
        {QStringLiteral("iPhone7,1"), QStringLiteral("iPhone 6 Plus")},
        {QStringLiteral("iPhone7,2"), QStringLiteral("iPhone 6")},
        {QStringLiteral("iPhone8,1"), QStringLiteral("iPhone 6s")},
        {QStringLiteral("iPhone8,2"), QStringLiteral("iPhone 6s Plus")},
        {QStringLiteral("iPhone8,4"), QStringLiteral("iPhone SE")},
        {QStringLiteral("iPhone9,1"), QStringLiteral("iPhone 7 (A1660/A1779/A1780)")},
        {QStringLiteral("iPhone9,2"), QStringLiteral("iPhone 7 Plus (A1661/A1785/A1786)")},
        {QStringLiteral("iPhone9,3"), QStringLiteral("iPhone 7 (A1778)")},
        {QStringLiteral("iPhone9,4"), QStringLiteral("iPhone 7 Plus (A1784)")},
        {QStringLiteral("iPad1,1"), QStringLiteral("iPad")},
        {QStringLiteral("iPad2,1"), QStringLiteral("iPad 2 (Wi-Fi)")},
        {QStringLiteral("iPad2,2"), QStringLiteral("iPad 2 (GSM)")},
        {QStringLiteral("iPad2,3"), QStringLiteral("iPad 2 (CDMA)")},
        {QStringLiteral("iPad2,4"), QStringLiteral("iPad 2 (Wi-Fi, revised)")},
        {QStringLiteral("iPad2,5"), QStringLiteral("iPad mini (Wi-Fi)")},
        {QStringLiteral("iPad2,6"), QStringLiteral("iPad mini (A1454)")},
        {QStringLiteral("iPad2,7"), QStringLiteral("iPad mini (A1455)")},
        {QStringLiteral("iPad3,1"), QStringLiteral("iPad (3rd gen, Wi-Fi)")},
        {QStringLiteral("iPad3,2"), QStringLiteral("iPad (3rd gen, Wi-Fi+LTE Verizon)")},
        {QStringLiteral("iPad3,3"), QStringLiteral("iPad (3rd gen, Wi-Fi+LTE AT&T)")},
        {QStringLiteral("iPad3,4"), QStringLiteral("iPad (4th gen, Wi-Fi)")},
        {QStringLiteral("iPad3,5"), QStringLiteral("iPad (4th gen, A1459)")},
        {QStringLiteral("iPad3,6"), QStringLiteral("iPad (4th gen, A1460)")},
        {QStringLiteral("iPad4,1"), QStringLiteral("iPad Air (Wi-Fi)")},
        {QStringLiteral("iPad4,2"), QStringLiteral("iPad Air (Wi-Fi+LTE)")},
        {QStringLiteral("iPad4,3"), QStringLiteral("iPad Air (Rev)")},
        {QStringLiteral("iPad4,4"), QStringLiteral("iPad mini 2 (Wi-Fi)")},
        {QStringLiteral("iPad4,5"), QStringLiteral("iPad mini 2 (Wi-Fi+LTE)")},
        {QStringLiteral("iPad4,6"), QStringLiteral("iPad mini 2 (Rev)")},
        {QStringLiteral("iPad4,7"), QStringLiteral("iPad mini 3 (Wi-Fi)")},
        {QStringLiteral("iPad4,8"), QStringLiteral("iPad mini 3 (A1600)")},
        {QStringLiteral("iPad4,9"), QStringLiteral("iPad mini 3 (A1601)")},
        {QStringLiteral("iPad5,1"), QStringLiteral("iPad mini 4 (Wi-Fi)")},
        {QStringLiteral("iPad5,2"), QStringLiteral("iPad mini 4 (Wi-Fi+LTE)")},
        {QStringLiteral("iPad5,3"), QStringLiteral("iPad Air 2 (Wi-Fi)")},
        {QStringLiteral("iPad5,4"), QStringLiteral("iPad Air 2 (Wi-Fi+LTE)")},
        {QStringLiteral("iPad6,3"), QStringLiteral("iPad Pro (9.7 inch - A1673)")},
        {QStringLiteral("iPad6,4"), QStringLiteral("iPad Pro (9.7 inch)")},
        {QStringLiteral("iPad6,7"), QStringLiteral("iPad Pro (12.9 inch - A1584)")},
        {QStringLiteral("iPad6,8"), QStringLiteral("iPad Pro (12.9 inch)")},
        {QStringLiteral("iPod1,1"), QStringLiteral("iPod touch")},
        {QStringLiteral("iPod2,1"), QStringLiteral("iPod touch (2nd gen)")},
        {QStringLiteral("iPod3,1"), QStringLiteral("iPod touch (3rd gen)")},
        {QStringLiteral("iPod4,1"), QStringLiteral("iPod touch (4th gen)")},
        {QStringLiteral("iPod5,1"), QStringLiteral("iPod touch (5th gen)")},
        {QStringLiteral("iPod7,1"), QStringLiteral("iPod touch (6th gen)")},
    };
    return names;
}

// Every plain file below `folder`, as paths relative to it, depth first.
QStringList plainFilesBelow(const QString& folder) {
    QStringList files;
    // A folder that can't be listed gives an empty list, which the caller can't tell from a folder
    // without files.
    const auto subpaths = fnd::FileManager::subpathsOfDirectory(folder);
    if (!subpaths)
        return files;
    for (const QString& relative : *subpaths) {
        // Subpaths are relative, so they are joined to the folder for the lookup, while the
        // relative form is what is returned and later becomes the entry name in the zip.
        const auto attributes = fnd::FileManager::attributesOfItem(fnd::Paths::join(folder, relative));
        // An entry that vanished since the listing has no attributes and is skipped. Symbolic
        // links are left out, so the bundle does not take in files that a link points to
        // elsewhere.
        if (attributes && !attributes->isDirectory && !attributes->isSymbolicLink)
            files << relative;
    }
    return files;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Folders

QString TvnLogManager::trimStringWithDefault(const QString& text, const QString& defaultValue) {
    // White space alone counts as blank: "  1.2 " gives "1.2" and "   " gives the default, which
    // is returned as it stands, untrimmed.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? defaultValue : trimmed;
}

// Finds TovrinLogs below the base folder and, if asked, makes it. With an existing "/a" the result
// is "/a/TovrinLogs"; with a missing "/a" it is the one in Documents. Nothing is returned when the
// folder is absent and may not be made, or when making it fails.
std::optional<QString> TvnLogManager::logsDirectoryAtDirectoryPath(const QString& folder,
                                                                   bool createIfDoesNotExist) {
    const QString path = fnd::Paths::join(baseFolder(folder), kTvnLogsFolderName);
    bool isDirectory = false;
    if (fnd::FileManager::fileExists(path, &isDirectory) && isDirectory) {
        // Owner-only, mended when an earlier version left it open to others.
        (void)fnd::FileManager::makePrivate(path);
        return path;
    }
    // With creation off, an empty result tells the caller that there are no logs yet;
    // createZippedLogFilesAtPath chooses its way by this.
    if (!createIfDoesNotExist)
        return std::nullopt;
    // A failure is reported on the console and not through the shared logger, whose files would go
    // into such a folder.
    if (auto made = fnd::FileManager::createDirectory(path, true); !made) {
        logfw::consoleLog(fnd::format(u"Error creating logsDirectory: %@", made.error()));
        return std::nullopt;
    }
    return path;
}

// The short form creates the folder, so merely asking for the path can change the disk. Pass false
// to the long form just to look.
std::optional<QString> TvnLogManager::logsDirectoryAtDirectoryPath(const QString& folder) {
    return logsDirectoryAtDirectoryPath(folder, true);
}

std::optional<QString> TvnLogManager::logsDirectory() {
    return logsDirectoryAtDirectoryPath(QString());
}

// The flag applies to TovrinLogs alone. The Diagnostics folder below it is only named here,
// neither checked nor created, so callers must allow for a path that does not exist yet.
std::optional<QString> TvnLogManager::diagnosticsLogsDirectoryAtDirectoryPath(const QString& folder,
                                                                              bool createIfDoesNotExist) {
    const std::optional<QString> logs = logsDirectoryAtDirectoryPath(folder, createIfDoesNotExist);
    if (!logs)
        return std::nullopt;
    return fnd::Paths::join(*logs, kDiagnosticsFolderName);
}

std::optional<QString> TvnLogManager::diagnosticsLogsDirectoryAtDirectoryPath(const QString& folder) {
    return diagnosticsLogsDirectoryAtDirectoryPath(folder, true);
}

std::optional<QString> TvnLogManager::diagnosticsLogsDirectory() {
    return diagnosticsLogsDirectoryAtDirectoryPath(QString());
}

// Works out the path without touching the file. It uses the same base folder rule as the logs, so
// a missing folder sends both the zip and the log folder to Documents.
QString TvnLogManager::compressedLogFileAtDirectoryPath(const QString& folder) {
    const QString path = fnd::Paths::join(baseFolder(folder), kZipName);
    logfw::consoleLog(fnd::format(u"Compressed logs will be written to path %@", path));
    return path;
}

QString TvnLogManager::compressedLogFilePath() {
    return compressedLogFileAtDirectoryPath(QString());
}

// ---------------------------------------------------------------------------------------------
// Zip

std::optional<QVariantMap> TvnLogManager::createZippedLogFilesAtPath(const QString& folder) {
    // Looks without creating, and does so before anything is written: the answer decides whether
    // real logs are zipped or a temporary folder is made, and so whether that folder is removed at
    // the end.
    const std::optional<QString> logsFolder = logsDirectoryAtDirectoryPath(folder, false);
    const QString zipPath = compressedLogFileAtDirectoryPath(folder);
    if (zipPath.isEmpty())
        return std::nullopt;

    // Lines still waiting for the file logger belong in the bundle.
    logfw::LogFramework::shared().flush();

    QString sourceFolder;
    // Becomes true only where this call made the folder itself, which keeps existing logs from
    // being deleted below.
    bool cleanUp = false;
    if (logsFolder) {
        sourceFolder = *logsFolder;
        // Has to come before the folder is listed, so that the information file is part of the
        // archive. If writing it fails, that is only logged and the logs are still bundled.
        writeAppSpecificInfoAtDirectoryPath(folder);
    } else {
        // Without logs and without stored support information there is nothing worth sending, so
        // no folder and no zip are made.
        if (!auxiliarySupportInfo())
            return std::nullopt;
        fnd::Error error;
        // Creates the log folder on the way, because writeConfigInfoToSupportBundle asks for it
        // with creation on.
        if (!writeConfigInfoToSupportBundle(infoTextFileContent(), kCustomAppInfoFileName, &error, folder))
            return std::nullopt;
        // The same question as at the start, which now finds the folder made by the write above.
        const std::optional<QString> made = logsDirectoryAtDirectoryPath(folder, false);
        if (!made)
            return std::nullopt;
        sourceFolder = *made;
        cleanUp = true;
    }

    // Stays empty unless every file was added and the archive closed, so a caller that gets a map
    // can rely on a complete zip.
    std::optional<QVariantMap> result;
    if (auto archive = ZipArchive::createAtPath(zipPath)) {
        bool ok = true;
        for (const QString& relative : plainFilesBelow(sourceFolder)) {
            // The full path is for reading and the relative one names the entry, so subfolders are
            // kept: Diagnostics/x.csv in the folder is Diagnostics/x.csv in the zip.
            const QString source = fnd::Paths::join(sourceFolder, relative);
            const auto attributes = fnd::FileManager::attributesOfItem(source);
            // Entries keep the time the file was last changed; the present time steps in if the
            // attributes can't be read.
            const fnd::Date modified = attributes ? attributes->modificationDate : fnd::Date::now();
            if (!(*archive)->addFile(source, relative, modified)) {
                // One file that can't be added spoils the whole bundle: the loop stops and no
                // result is returned.
                ok = false;
                break;
            }
        }
        // close() stands first in the condition so that it runs even after a failed add; with the
        // operands swapped, && would skip it.
        if ((*archive)->close() && ok) {
            result = QVariantMap{
                {QStringLiteral("tvnCompressedLogFolderPath"), zipPath},
                {QStringLiteral("tvnCompressedLogFolderMimeType"), QStringLiteral("application/zip")},
                {QStringLiteral("tvnCompressedLogFolderName"), kZipName}};
        }
    }

    // Runs whether or not zipping worked. The file goes first, under its qualified name, since
    // that is how it was written, and then the folder.
    if (cleanUp) {
        (void)fnd::FileManager::removeItem(
            fnd::Paths::join(sourceFolder, qualifiedNameForFileName(kCustomAppInfoFileName)));
        (void)fnd::FileManager::removeItem(sourceFolder);
    }
    return result;
}

std::optional<QVariantMap> TvnLogManager::createZippedLogFiles() {
    return createZippedLogFilesAtPath(QString());
}

// ---------------------------------------------------------------------------------------------
// Support information and files

bool TvnLogManager::addDictionaryToSupportBundle(const std::optional<QVariantMap>& dictionary,
                                                 bool clearExistingEntries, const QString&) {
    // A missing dictionary leaves the stored one alone. An empty one is accepted, and together
    // with clearExistingEntries it empties the store.
    if (!dictionary)
        return false;
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    // With {a:1, b:2} stored, adding {b:3} gives {a:1, b:3}; with clearExistingEntries it gives
    // {b:3}. The unnamed last parameter has no effect, as the entries live in the user defaults
    // and not in a log folder.
    QVariantMap merged;
    if (!clearExistingEntries) {
        if (const auto stored = defaults.dictionaryForKey(kTvnLoggerDictKeySupportInfo))
            merged = *stored;
    }
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
        merged.insert(it.key(), it.value());
    fnd::Error error;
    // The merged map is written as a whole under one key, so two callers adding at the same moment
    // need their own coordination.
    if (!defaults.setObjectForKey(merged, kTvnLoggerDictKeySupportInfo, &error)) {
        logfw::consoleLog(fnd::format(u"Exception while adding dictionary to Support bundle: %@", error));
        return false;
    }
    defaults.synchronize();
    return true;
}

bool TvnLogManager::addDictionaryToSupportBundle(const std::optional<QVariantMap>& dictionary) {
    return addDictionaryToSupportBundle(dictionary, false);
}

bool TvnLogManager::addStringToSupportBundle(const std::optional<QString>& text, const QString& key,
                                             const QString& logsPath) {
    // An empty text is accepted and stored as an empty value; a missing text or an empty key is
    // refused.
    if (!text || key.isEmpty())
        return false;
    return addDictionaryToSupportBundle(QVariantMap{{key, *text}}, false, logsPath);
}

// Nothing is returned as long as no dictionary has been stored, and without a log folder this is
// what decides whether a bundle is made.
std::optional<QVariantMap> TvnLogManager::auxiliarySupportInfo() {
    return fnd::UserDefaults::standardUserDefaults().dictionaryForKey(kTvnLoggerDictKeySupportInfo);
}

// Can be applied twice without harm: "AppInfo.txt" becomes "TvnLog_AppInfo.txt", which then stays
// as it is. The comparison is case-sensitive.
QString TvnLogManager::qualifiedNameForFileName(const QString& name) {
    return name.startsWith(kFilePrefix) ? name : kFilePrefix + name;
}

// Checks name, content and type in that order before touching the disk, so a refused call creates
// no folder. Text is written as UTF-8, bytes as they are, lists and maps as a property list.
bool TvnLogManager::writeConfigInfoToSupportBundle(const QVariant& content, const QString& fileName,
                                                   fnd::Error* error, const QString& logsDirectory) {
    if (fileName.isEmpty()) {
        fnd::setError(
            error, loggerError(TvnLoggerErrorNilFileName, QStringLiteral("Input file name can not be nil.")));
        return false;
    }
    // Rejects a variant without a value. A variant holding an empty QString passes in Qt 6 and
    // produces an empty file.
    if (!content.isValid() || content.isNull()) {
        fnd::setError(error,
                      loggerError(TvnLoggerErrorNilData, QStringLiteral("Input data can not be nil.")));
        return false;
    }
    // The type must match exactly and nothing is converted: a number, a QStringList or a
    // QVariantHash is refused as an invalid type, although Qt could convert some of them.
    const int type = content.typeId();
    const bool isString = type == QMetaType::QString;
    const bool isContainer =
        type == QMetaType::QByteArray || type == QMetaType::QVariantList || type == QMetaType::QVariantMap;
    if (!isString && !isContainer) {
        fnd::setError(error, loggerError(TvnLoggerErrorInvalidDataType,
                                         QStringLiteral("Invalid data type passed for configInfo.")));
        return false;
    }
    // Created when missing, so this method can be the first to make TovrinLogs;
    // createZippedLogFilesAtPath depends on that.
    const std::optional<QString> folder = logsDirectoryAtDirectoryPath(logsDirectory, true);
    if (!folder) {
        fnd::setError(error, loggerError(TvnLoggerErrorUnknown,
                                         QStringLiteral("Unknown error while writing config information.")));
        return false;
    }
    const QString path = fnd::Paths::join(*folder, qualifiedNameForFileName(fileName));
    if (isString) {
        // For text the file manager's own error is handed on, with its cause.
        if (auto written = fnd::FileManager::writeData(path, content.toString().toUtf8()); !written) {
            fnd::setError(error, written.error());
            return false;
        }
        return true;
    }
    fnd::Status written = type == QMetaType::QByteArray
                              ? fnd::FileManager::writeData(path, content.toByteArray())
                              : fnd::PropertyList::writeToFile(content, path);
    // For bytes, lists and maps the cause is replaced by the logger's general error, so callers
    // see only that the write failed.
    if (!written) {
        fnd::setError(error, loggerError(TvnLoggerErrorUnknown,
                                         QStringLiteral("Unknown error while writing config information.")));
        return false;
    }
    return true;
}

bool TvnLogManager::removeConfigFileFromSupportBundleWithName(const QString& fileName, fnd::Error* error,
                                                              const QString& logsDirectory) {
    if (fileName.isEmpty()) {
        fnd::setError(
            error, loggerError(TvnLoggerErrorNilFileName, QStringLiteral("Input file name can not be nil.")));
        return false;
    }
    const std::optional<QString> folder = logsDirectoryAtDirectoryPath(logsDirectory, true);
    if (!folder)
        return false;
    // The name is qualified as it was when written, so callers pass the same name to both methods,
    // with or without the prefix. A failed removal hands on the file manager's error.
    if (auto removed =
            fnd::FileManager::removeItem(fnd::Paths::join(*folder, qualifiedNameForFileName(fileName)));
        !removed) {
        fnd::setError(error, removed.error());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Application information

QString TvnLogManager::currentMachineCode() {
    // Asked for once per process, since the machine does not change while the program runs.
    static const QString code = fnd::Device::machineCode();
    return code;
}

QString TvnLogManager::currentHardwareName() {
    return hardwareNameForCode(currentMachineCode());
}

// Turns a machine code into a readable name. "iPhone8,4" gives "iPhone SE", an unlisted
// "iPhone99,1" comes back unchanged, and a blank code is treated as "iPhone1,1" and gives
// "iPhone". The result is therefore never empty.
QString TvnLogManager::hardwareNameForCode(const QString& code) {
    QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("iPhone1,1");
    const auto& names = hardwareNames();
    const auto it = names.find(trimmed);
    return it == names.end() ? trimmed : it->second;
}

// Collects the eight values afresh on each call, unlike collectAppSpecificInfo, which keeps its
// first text. Blank values are replaced, so every key has a text.
QVariantMap TvnLogManager::currentAppInfo() {
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    QString appName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    // The display name is preferred, but a blank one counts as missing and the bundle name is
    // taken instead.
    if (appName.trimmed().isEmpty())
        appName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    QVariantMap info;
    info.insert(kAppNameKey, trimStringWithDefault(appName, kUnknownAppName));
    info.insert(
        kAppVersionKey,
        trimStringWithDefault(
            bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(),
            kUnknownVersion));
    info.insert(
        kAppBuildKey,
        trimStringWithDefault(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString(),
                              kUnknownBuild));
    info.insert(kHardwareModelKey, trimStringWithDefault(currentHardwareName(), kUnknownHardware));
    info.insert(kOsVersionKey, trimStringWithDefault(fnd::Device::systemVersion(), kUnknownOsVersion));
    info.insert(kDeviceNameKey, trimStringWithDefault(fnd::Device::hostName(), kUnknownDeviceName));
    info.insert(kDeviceModelKey, trimStringWithDefault(fnd::Device::modelName(), kUnknownDeviceName));
    info.insert(kLoggerVersionKey, kLoggerVersion);
    return info;
}

// Produces the text that infoFromConfigString reads back, so a label changed here must be changed
// in its table too.
QString TvnLogManager::appSpecificInfo() {
    const QVariantMap info = currentAppInfo();
    const QString colon = QStringLiteral(":");
    QString text;
    // The nested brackets are what appInfoFromSummary takes apart: name Demo, version 1.2 and
    // build 34 give "Application : Demo (1.2 (34))".
    text += fnd::format(u"%@ %@ %@ (%@ (%@))\n", QStringLiteral("Application"), colon,
                        info.value(kAppNameKey), info.value(kAppVersionKey), info.value(kAppBuildKey));
    text +=
        fnd::format(u"%@ %@ %@\n", QStringLiteral("Hardware model"), colon, info.value(kHardwareModelKey));
    text += fnd::format(u"%@ %@ %@\n", QStringLiteral("iOS Version"), colon, info.value(kOsVersionKey));
    text += fnd::format(u"%@ %@ %@\n", QStringLiteral("Device name"), colon, info.value(kDeviceNameKey));
    text += fnd::format(u"%@ %@ %@\n", QStringLiteral("Device model"), colon, info.value(kDeviceModelKey));
    text += fnd::format(u"%@ %@ %@\n", QStringLiteral("TovrinLogger SDK version"), colon,
                        info.value(kLoggerVersionKey));
    return text;
}

QString TvnLogManager::collectAppSpecificInfo() {
    static std::once_flag once;
    static QString text;
    // The text is gathered on the main queue, and the first caller waits for it; others arriving
    // meanwhile wait in call_once. Later calls return the kept text, so a device renamed
    // afterwards still appears under its old name.
    std::call_once(once, [] { fnd::DispatchQueue::main()->sync([] { text = appSpecificInfo(); }); });
    return text;
}

QString TvnLogManager::infoTextFileContent() {
    QString text = collectAppSpecificInfo();
    if (const auto support = auxiliarySupportInfo()) {
        // Support entries follow the standard lines as "key : value", sorted by key because
        // QVariantMap is ordered. Unlike the text above they are read from the user defaults each
        // time, so new entries show up in the next file.
        for (auto it = support->cbegin(); it != support->cend(); ++it)
            text += fnd::format(u"%@ %@ %@\n", it.key(), QStringLiteral(":"), it.value());
    }
    return text;
}

// Returns nothing to the caller: a failure goes to the console, because the information file is an
// extra that must not stop the bundling.
void TvnLogManager::writeAppSpecificInfoAtDirectoryPath(const QString& folder) {
    fnd::Error error;
    if (!writeConfigInfoToSupportBundle(infoTextFileContent(), kAppInfoFileName, &error, folder))
        logfw::consoleLog(fnd::format(u"%s: Error writing app specific info: %@",
                                      "+[TvnLogManager writeAppSpecificInfoAtDirectoryPath:]", error));
}

void TvnLogManager::writeAppSpecificInfo() {
    writeAppSpecificInfoAtDirectoryPath(QString());
}

std::optional<QVariantMap> TvnLogManager::appInfoFromLogsZipPath(const std::optional<QString>& path) {
    if (!path)
        return std::nullopt;
    // The marker is compared before the text is treated as a path, so it never reaches the zip
    // code.
    if (*path == kCurrentLogsDirectory)
        return currentAppInfo();
    return appInfoForZipPath(*path);
}

std::optional<QVariantMap> TvnLogManager::appInfoForZipPath(const QString& zipPath) {
    // Starts as true so that a path passes only when fileExists has reported a plain file.
    bool isDirectory = true;
    if (!fnd::FileManager::fileExists(zipPath, &isDirectory) || isDirectory)
        return std::nullopt;
    // A fresh folder beside the zip, so that nothing already there is overwritten.
    const QFileInfo zip(QDir::cleanPath(
        zipPath.startsWith(QStringLiteral("~/")) ? QDir::homePath() + zipPath.mid(1) : zipPath));
    // For "/tmp/logs.zip" the pattern is "/tmp/logs.XXXXXX". mkdtemp needs the six X at the end
    // and overwrites them in place, hence a QByteArray of our own. A leading "~/" has been
    // replaced by the home folder above, as QFileInfo does not expand it.
    QByteArray pattern =
        QFile::encodeName(fnd::Paths::join(zip.path(), zip.completeBaseName() + QStringLiteral(".XXXXXX")));
    // Picks an unused name and creates the folder in one step, open to the owner alone. It fails,
    // for example, when the zip's own folder is not writable, and then no information is returned.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    // The buffer now holds the name actually created, no longer the pattern.
    const QString folder = QFile::decodeName(pattern);
    // A failed extraction may have left some files, and the clean-up passed to appInfoAtFolderPath
    // is not reached on this way, so the folder is removed here.
    if (!ZipArchive::extractAll(zip.filePath(), folder)) {
        (void)fnd::FileManager::removeItem(folder);
        return std::nullopt;
    }
    // The block runs inside this call once the file has been read, so the unpacked folder is gone
    // before the result is returned.
    return appInfoAtFolderPath(folder, [folder](bool existed) {
        if (existed && !fnd::FileManager::removeItem(folder))
            logfw::consoleLog(QStringLiteral("Failed to delete stale unzipped temporary logs.zip folder"));
    });
}

std::optional<QVariantMap>
TvnLogManager::appInfoAtFolderPath(const QString& folder, const std::function<void(bool)>& completionBlock) {
    bool isDirectory = false;
    const bool exists = fnd::FileManager::fileExists(folder, &isDirectory) && isDirectory;
    std::optional<QVariantMap> info;
    if (exists) {
        // The plain name is tried first and then TvnLog_AppInfo.txt, the name under which this
        // class writes the file.
        QString path = fnd::Paths::join(folder, kAppInfoFileName);
        if (!fnd::FileManager::fileExists(path))
            path = fnd::Paths::join(folder, qualifiedNameForFileName(kAppInfoFileName));
        // A missing or unreadable file leaves the result empty, which differs from a file without
        // known lines: that one yields a map of defaults.
        if (const auto data = fnd::FileManager::readData(path))
            info = infoFromConfigString(QString::fromUtf8(*data));
    }
    // Called last, since it may delete the folder that was just read, and also when the folder did
    // not exist, so that the caller hears of the end in either case.
    if (completionBlock)
        completionBlock(exists);
    return info;
}

std::optional<QVariantMap> TvnLogManager::infoFromConfigString(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QVariantMap standard = defaultAppInfo();
    // Collects lines with labels outside the standard set, such as the support entries, until the
    // standard values are laid over them at the end.
    QVariantMap others;
    // The labels must match those written by appSpecificInfo letter for letter; a line whose label
    // differs lands among the other entries and the standard key keeps its default.
    static const std::map<QString, QString> labels = {
        {QStringLiteral("Hardware model"), kHardwareModelKey},
        {QStringLiteral("iOS Version"), kOsVersionKey},
        {QStringLiteral("Device name"), kDeviceNameKey},
        {QStringLiteral("Device model"), kDeviceModelKey},
        {QStringLiteral("TovrinLogger SDK version"), kLoggerVersionKey},
    };
    // A second, untouched copy, because the first is overwritten line by line while the defaults
    // are still needed for blank values.
    const QVariantMap defaults = defaultAppInfo();
    // Splits at each single character, so "\r\n" leaves an empty piece between two lines; having
    // no colon, it is skipped below.
    for (const QString& rawLine : text->split(QRegularExpression(QStringLiteral("[\\r\\n]")))) {
        const QString line = rawLine.trimmed();
        // Split at the first separator only, so that values holding ":" (times, URLs) survive.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString label = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (const auto it = labels.find(label); it != labels.end()) {
            // A line without a value falls back: "Device name :" gives "Unknown-device-name". When
            // a label occurs twice, the later line wins.
            standard.insert(it->second, trimStringWithDefault(value, defaults.value(it->second).toString()));
        } else if (label == QStringLiteral("Application")) {
            // A summary of another shape is passed over, and name, version and build keep their
            // defaults.
            if (const auto summary = appInfoFromSummary(value)) {
                standard.insert(kAppNameKey, summary->value(kAppNameKey));
                standard.insert(kAppVersionKey, summary->value(kAppVersionKey));
                standard.insert(kAppBuildKey, summary->value(kAppBuildKey));
            }
        } else {
            others.insert(label, value);
        }
    }
    // Laid on top last, so standard values win: a support entry written as "appName : X" does not
    // replace the name taken from the Application line.
    for (auto it = standard.cbegin(); it != standard.cend(); ++it)
        others.insert(it.key(), it.value());
    return others;
}

std::optional<QVariantMap> TvnLogManager::appInfoFromSummary(const QString& text) {
    QString summary = text.trimmed();
    // Closing brackets carry no information here, since the opening ones alone mark the borders:
    // "Demo (1.2 (34))" becomes "Demo (1.2 (34" and splits into "Demo ", "1.2 " and "34", which
    // are trimmed below.
    summary.remove(QLatin1Char(')'));
    const QStringList pieces = summary.split(QLatin1Char('('));
    // Exactly two opening brackets are expected. A name with a bracket of its own, as in "Demo
    // (Beta) (1.2 (34))", gives four pieces and no result.
    if (pieces.size() != 3)
        return std::nullopt;
    return QVariantMap{{kAppNameKey, trimStringWithDefault(pieces.at(0), kUnknownAppName)},
                       {kAppVersionKey, trimStringWithDefault(pieces.at(1), kUnknownVersion)},
                       {kAppBuildKey, trimStringWithDefault(pieces.at(2), kUnknownBuild)}};
}
