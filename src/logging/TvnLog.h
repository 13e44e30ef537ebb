// The one logging entry point of the system.
//
//   TVNLOG_logMessage(module, level, kind, __FILE__, __func__, __LINE__, u"format %@", args...)
//
// A call is written when module and format are set, the logger is enabled, 1 <= level <= the
// current level, and not (kind 1 and level >= 6). The filter runs on the caller's thread and never
// expands the format; an accepted call builds its text on the caller's thread and is queued for the
// loggers, so a caller never waits for file or console output.
//
// Most code logs through the macros:
//   TVN_LOG(TVNLOG_INFO, u"Starting %@", name);                  // module "Vesquor", kind 2
//   TVN_LOG_MODULE(kTvnModuleNetworkTrace, 5, u"%@", trace);      // another module, kind 2
// They test the level first (one atomic load, see TVNLOG_passesLevelGate) and evaluate the module,
// the format and the arguments only when the line may be written: an argument never has an effect
// the code relies on. The level is read twice, so it has none either. Each macro is one expression
// (of type void), usable wherever a statement or a void expression is.
#pragma once

#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TextLiteral.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <atomic>
#include <climits>
#include <cstddef>
#include <initializer_list>
#include <optional>

// Levels and their names: 1 CRITICAL, 2 ERROR, 3 WARNING, 4 INFO, 5 DETAIL, 6..15 DEBUG1..DEBUG10.
enum TvnLogLevel : int {
    TVNLOG_CRITICAL = 1,
    TVNLOG_ERROR = 2,
    TVNLOG_WARNING = 3,
    TVNLOG_INFO = 4,
    TVNLOG_DETAIL = 5,
    TVNLOG_DEBUG1 = 6,
    TVNLOG_DEBUG10 = 15,
};

// The kind the application passes; the crash uploader alone passes kind 1.
inline constexpr int kTvnLogKindApplication = 2;
inline constexpr int kTvnLogKindLibrary = 1;

// Modules.
inline const QString kTvnModuleApp = QStringLiteral("Vesquor");
inline const QString kTvnModuleUserAlert = QStringLiteral("Vesquor.UserAlert");
inline const QString kTvnModuleNetworkTrace = QStringLiteral("Vesquor.NetworkTrace");
inline const QString kTvnModuleHttpRequest = QStringLiteral("TekuMail.HQHttpRequest");
inline const QString kTvnModuleApns = QStringLiteral("TekuMail.APNS");
inline const QString kTvnModuleCrashReporter = QStringLiteral("TvnCrashReporter");
inline const QString kTvnModuleCrashUploader = QStringLiteral("TVNCrashUploader");
inline const QString kTvnModuleCrashUploaderUtility = QStringLiteral("TVNCrashUploaderUtility");
inline const QString kTvnModuleLaunchDarkly = QStringLiteral("TvnLaunchDarkly");

// The highest level a call may have and still be written, which the macros test before they build
// anything: the shared logger's level (0 while it is disabled) when that logger is the application's
// own, which publishes every change of its level or state here at once; kTvnLogLevelGateOpen before
// the first call has started a logger and while the management library's logger (whose level only
// its own filter knows) takes its place. A call that passes still goes through the whole filter.
inline constexpr int kTvnLogLevelGateOpen = INT_MAX;
extern std::atomic<int> gTvnLogLevelGate;

// The filter of TVNLOG_logMessage on its own (TvnLogFilter.h gives `kind` its default).
bool TVNLOG_wouldLog(int level, int kind);

// Whether a macro's line at `level` may be written: one atomic load, and the whole filter (which
// also starts the logger) only while the gate is open.
inline bool TVNLOG_passesLevelGate(int level) {
    if (level < 1)
        return false;
    const int gate = gTvnLogLevelGate.load(std::memory_order_relaxed);
    return gate == kTvnLogLevelGateOpen ? TVNLOG_wouldLog(level, kTvnLogKindApplication) : level <= gate;
}

// A null module or a null format drops the call.
void TVNLOG_logMessageWithArgList(const QString& module, int level, int kind, const char* file,
                                  const char* function, unsigned line, QStringView format,
                                  std::initializer_list<fnd::FormatArg> args);

template <typename... Args>
void TVNLOG_logMessage(const QString& module, int level, int kind, const char* file, const char* function,
                       unsigned line, QStringView format, const Args&... args) {
    TVNLOG_logMessageWithArgList(module, level, kind, file, function, line, format,
                                 {fnd::FormatArg(args)...});
}

// The same for a format of static storage (a string literal): a line whose arguments are all numbers,
// pointers or texts is formatted on the logging thread, not the caller's.
void TVNLOG_logLiteralFormatWithArgList(const QString& module, int level, int kind, const char* file,
                                        const char* function, unsigned line, QStringView literalFormat,
                                        std::initializer_list<fnd::FormatArg> args);

template <std::size_t N, typename... Args>
void TVNLOG_logLiteralFormat(const QString& module, int level, int kind, const char* file,
                             const char* function, unsigned line, const char16_t (&literalFormat)[N],
                             const Args&... args) {
    TVNLOG_logLiteralFormatWithArgList(module, level, kind, file, function, line,
                                       QStringView(literalFormat, static_cast<qsizetype>(N - 1)),
                                       {fnd::FormatArg(args)...});
}

// Waits until every line accepted so far has been written by the loggers. Never needed on the
// logging path; used before the process exits and before the log files are read.
void TVNLOG_flush();

// Zips the log folder; the result dictionary of TvnLogManager::createZippedLogFilesAtPath, or nothing.
std::optional<QVariantMap> TVNLOG_compressLogs();

// The format of a macro's call as a view: a literal's length counted by the compiler (Qt would look
// for its end on every call), any other text as it is.
template <std::size_t N> consteval QStringView TVNLOG_formatView(const char16_t (&format)[N]) {
    return fnd::literal(format);
}
inline QStringView TVNLOG_formatView(QStringView format) {
    return format;
}

#define TVN_LOG_MODULE(module, level, format, ...)                                                           \
    (TVNLOG_passesLevelGate(level)                                                                           \
         ? TVNLOG_logMessage((module), (level), kTvnLogKindApplication, __FILE__, __func__, __LINE__,        \
                             TVNLOG_formatView(format) __VA_OPT__(, ) __VA_ARGS__)                           \
         : void())

// TVN_LOG_MODULE for a format that is a string literal (u"..."): see TVNLOG_logLiteralFormat.
#define TVN_LOG_MODULE_LITERAL(module, level, format, ...)                                                   \
    (TVNLOG_passesLevelGate(level)                                                                           \
         ? TVNLOG_logLiteralFormat((module), (level), kTvnLogKindApplication, __FILE__, __func__, __LINE__,  \
                                   format __VA_OPT__(, ) __VA_ARGS__)                                        \
         : void())

#define TVN_LOG(level, format, ...) TVN_LOG_MODULE(kTvnModuleApp, level, format __VA_OPT__(, ) __VA_ARGS__)
