// The application's own logger object, the shared logger behind TVNLOG_logMessage, and the class
// operations of the logging library: settings kept in the user defaults, URL masking, the log folder,
// the support information, the application-information file and the zipped log bundle.
#pragma once

#include "logging/TvnLoggerObject.h"
#include "logging/TvnLoggerWrapper.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// User-default keys of the logger settings and the support information.
inline const QString kTvnLoggerDictKeyLogLevel = QStringLiteral("tvnLoggerDictKeyLogLevel");
inline const QString kTvnLoggerDictKeyMode = QStringLiteral("tvnLoggerDictKeyMode");
inline const QString kTvnLoggerDictKeyMaxFileSize = QStringLiteral("tvnLoggerDictKeyMaxFileSize");
inline const QString kTvnLoggerDictKeyMaxFileCount = QStringLiteral("tvnLoggerDictKeyMaxFileCount");
inline const QString kTvnLoggerDictKeyLogEnabled = QStringLiteral("tvnLoggerDictKeyLogEnabled");
inline const QString kTvnLoggerInitialized = QStringLiteral("tvnLoggerInitialized");
inline const QString kTvnLoggerDictKeySupportInfo = QStringLiteral("tvnLoggerDictKeySupportInfo");

// The support-bundle errors.
inline const QString kTvnLoggerErrorDomain = QStringLiteral("TvnLoggerErrorDomain");
enum TvnLoggerErrorCode {
    TvnLoggerErrorUnknown = 100,
    TvnLoggerErrorInvalidDataType = 101,
    TvnLoggerErrorNilFileName = 102,
    TvnLoggerErrorNilData = 103,
};

class TvnLogManager : public TvnLoggerObject, public std::enable_shared_from_this<TvnLogManager> {
public:
    // ---- Starting the shared logger ------------------------------------------------------------
    static void TvnLoggerInitialize();
    // Starts or restarts the shared logger; an empty path means the default folder.
    static void TvnLoggerInitializeWithLogsPath(const QString& path);
    // The shared logger of the moment (created on the first call ever); may be another object.
    static std::shared_ptr<TvnLoggerObject> sharedInstanceWithLogsDirectory(const QString& path);
    static std::shared_ptr<TvnLoggerObject> sharedInstance();
    static std::shared_ptr<TvnLoggerObject> createLoggerInstanceWithLogsDirectory(const QString& path);
    // The logger TVNLOG_logMessage uses, or null before the first start.
    static std::shared_ptr<TvnLoggerObject> sharedLogger();
    static bool isUserDefaultsAvailableForLogsPath(const QString& path);
    // The management library's logger object, or null when the library or its function is absent.
    static std::shared_ptr<TvnLoggerObject> getWrapperLoggerInstance();
    // The management library's handle, or null (see TvnLogManager.cpp); the bridge uses the same.
    static void* GetLibraryHandle();
    // Where the management library lies: "RezoraZovov.bundle/RezoraZovov.dylib" in the bundle folder.
    static QString managementLibraryPath();

    static int defaultLogLevel() { return 4; }
    static int defaultLogMode() { return 3; }
    static QString defaultLogTargetString();
    static int logTargetFromString(const QString& text);
    static QString logTargetStringFromMode(int mode);
    static QString currentThreadNum();

    // ---- URL masking ---------------------------------------------------------------------------
    // Every query value, the user name and the password become "***"; nothing is removed.
    static std::optional<QString> obfuscateQueriesInUrl(const std::optional<QString>& url);
    static std::optional<QString> obfuscateQueryParamsForUrl(const QString& url);
    static std::optional<QString> obfuscateCredentialsForUrl(const QString& url);

    // ---- The logger object ---------------------------------------------------------------------
    explicit TvnLogManager(const QString& logsDirectory);
    TvnLogManager(const QString& loggerName, const QString& appName, const QString& logDirectory);
    TvnLogManager(const QString& loggerName, const QString& appName, int logLevel, int mode, bool enabled,
                  int maxLogFileSizeInMB, int maxLogFileCount);
    TvnLogManager(const QString& loggerName, const QString& appName, int logLevel, int mode, bool enabled,
                  int maxLogFileSizeInMB, int maxLogFileCount, const QString& logDirectory);
    TvnLogManager(const QString& loggerName, const QString& appName, int logLevel, int mode, bool enabled,
                  int maxLogFileSizeInMB, int maxLogFileCount, int loggerType,
                  const QString& loggerDirectoryPath);

    bool isEnabled() const override { return enabled_.load(std::memory_order_relaxed); }
    int logLevel() const override { return logLevel_.load(std::memory_order_relaxed); }
    int maxLogFileCount() const { return maxLogFileCount_; }
    int maxLogFileSizeInMB() const { return maxLogFileSizeInMB_; }
    int loggingMode() const { return loggingMode_; }
    int loggerType() const { return loggerType_; }
    const std::shared_ptr<TvnLoggerWrapper>& tvnLoggerWrapper() const { return wrapper_; }

    void setEnabled(bool enabled) override;
    void setLoggingMode(int mode) override;
    void setLogLevel(int level) override;
    void setMaxLogFileCount(int count) override;
    void setMaxLogFileSizeInMB(int sizeInMB) override;
    void setLoggerType(int type) override { loggerType_ = type; }

    void logMessageFromModule(const QString& module, int level, const char* file, const char* function,
                              unsigned line, QStringView format,
                              std::initializer_list<fnd::FormatArg> args) override;
    void logMessageWithLiteralFormat(const QString& module, int level, const char* file, const char* function,
                                     unsigned line, QStringView format,
                                     std::initializer_list<fnd::FormatArg> args) override;
    void rollCurrentLogFile();

    // ---- Log folder, support information and the zipped bundle (TvnLogManager+Bundle.cpp) -------
    static std::optional<QString> logsDirectoryAtDirectoryPath(const QString& folder,
                                                               bool createIfDoesNotExist);
    static std::optional<QString> logsDirectoryAtDirectoryPath(const QString& folder);
    static std::optional<QString> logsDirectory();
    static std::optional<QString> diagnosticsLogsDirectoryAtDirectoryPath(const QString& folder,
                                                                          bool createIfDoesNotExist);
    static std::optional<QString> diagnosticsLogsDirectoryAtDirectoryPath(const QString& folder);
    static std::optional<QString> diagnosticsLogsDirectory();
    static QString compressedLogFileAtDirectoryPath(const QString& folder);
    static QString compressedLogFilePath();
    static QString trimStringWithDefault(const QString& text, const QString& defaultValue);

    static std::optional<QVariantMap> createZippedLogFilesAtPath(const QString& folder);
    static std::optional<QVariantMap> createZippedLogFiles();

    static bool addDictionaryToSupportBundle(const std::optional<QVariantMap>& dictionary,
                                             bool clearExistingEntries, const QString& logsPath = {});
    static bool addDictionaryToSupportBundle(const std::optional<QVariantMap>& dictionary);
    static bool addStringToSupportBundle(const std::optional<QString>& text, const QString& key,
                                         const QString& logsPath = {});
    static std::optional<QVariantMap> auxiliarySupportInfo();
    // `content` may be a QString, QByteArray, QVariantList or QVariantMap; null means none.
    static bool writeConfigInfoToSupportBundle(const QVariant& content, const QString& fileName,
                                               fnd::Error* error, const QString& logsDirectory = {});
    static bool removeConfigFileFromSupportBundleWithName(const QString& fileName, fnd::Error* error,
                                                          const QString& logsDirectory = {});
    static QString qualifiedNameForFileName(const QString& name);

    static QVariantMap currentAppInfo();
    static QString appSpecificInfo();
    static QString collectAppSpecificInfo();
    static QString infoTextFileContent();
    static void writeAppSpecificInfoAtDirectoryPath(const QString& folder);
    static void writeAppSpecificInfo();
    static std::optional<QVariantMap> appInfoFromLogsZipPath(const std::optional<QString>& path);
    static std::optional<QVariantMap> appInfoForZipPath(const QString& zipPath);
    static std::optional<QVariantMap> appInfoAtFolderPath(const QString& folder,
                                                          const std::function<void(bool)>& completionBlock);
    static std::optional<QVariantMap> infoFromConfigString(const std::optional<QString>& text);
    static std::optional<QVariantMap> appInfoFromSummary(const QString& text);

    static QString currentMachineCode();
    static QString currentHardwareName();
    static QString hardwareNameForCode(const QString& code);

private:
    void applySettingsToWrapper();
    static void storeInteger(const QString& key, int value);

    // Read by every log call on any thread; written by the setters.
    std::atomic<bool> enabled_{true};
    int maxLogFileCount_ = 5;
    int maxLogFileSizeInMB_ = 2;
    int loggingMode_ = 1;
    std::atomic<int> logLevel_{4};
    int loggerType_ = 1;
    std::shared_ptr<TvnLoggerWrapper> wrapper_;
};

// Test hook: forget the shared logger so that the next call starts it again (a "relaunch").
void TVNLOG_resetForTesting();
