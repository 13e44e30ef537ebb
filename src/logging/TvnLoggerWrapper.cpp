/*
 * Turns log calls into records for the shared logging framework and sets up the loggers that write
 * them to files, the console and the system log. A call's text is formatted and normalised, at
 * once or possibly later for a literal format; queueRecord then adds the caller's details and
 * hands the record over. The constructor builds the loggers with their formatters whatever the
 * mode is. The mode bits decide only which of them are attached to the framework, and
 * setLoggingMode changes that afterwards.
 */
#include "logging/TvnLoggerWrapper.h"

#include "logging/TvnLogFileManager.h"
#include "logging/TvnLogMessageFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"

#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr qsizetype kMaxLogTextLength = 10000;
constexpr quint64 kBytesPerMB = 1048576;
} // namespace

namespace {
// Most texts need no change: no tab, no run of blanks, nothing to trim, not too long, not empty.
bool isAlreadyNormalised(const QString& text) {
    const qsizetype n = text.size();
    // Only the two ends are tested for white space of other kinds; a line break inside the text is
    // left alone, as it is by the slow path in tvnNormalisedLogText.
    if (n == 0 || n > kMaxLogTextLength || text.front().isSpace() || text.back().isSpace())
        return false;
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    // The last character is no blank (above): a tab or a run of blanks starts before it.
    const qsizetype last = n - 1;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight characters at a time, each compared with a tab, and with a space together with the one
    // after it.
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i space = _mm_set1_epi16(u' ');
    // The second load reads up to data[i + 8], so i + 8 may be at most the last index. With 9
    // characters last is 8 and one round covers pairs 0 to 7; with 8 characters the loop below
    // does all the work.
    for (; i + 8 <= last; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const __m128i found =
            _mm_or_si128(_mm_cmpeq_epi16(here, tab),
                         _mm_and_si128(_mm_cmpeq_epi16(here, space), _mm_cmpeq_epi16(next, space)));
        if (_mm_movemask_epi8(found) != 0)
            return false;
    }
#endif
    for (; i < last; ++i) {
        if (data[i] == u'\t' || (data[i] == u' ' && data[i + 1] == u' '))
            return false;
    }
    return true;
}
// The file and function names of log calls are a few literals used again and again: the bytes of
// the last ones are kept per thread (by address, checked by content, since a caller may pass a
// string of its own), so that a line shares them instead of copying them.
QByteArray sharedNameBytes(const char* text) {
    // The text must not be null: an unused entry has a null address, so a null would match it and
    // reach strcmp.
    struct Entry {
        const char* address = nullptr;
        QByteArray bytes;
    };
    constexpr unsigned kEntries = 16;
    thread_local std::array<Entry, kEntries> entries;
    thread_local unsigned next = 0;
    for (const Entry& entry : entries) {
        if (entry.address == text && std::strcmp(entry.bytes.constData(), text) == 0)
            return entry.bytes;
    }
    // Entries are replaced in turn, so the 17th new name on a thread takes the place of the first.
    // Records that already hold the old bytes keep them, as QByteArray shares its data by
    // reference count.
    Entry& entry = entries[next++ % kEntries];
    entry.address = text;
    entry.bytes = QByteArray(text);
    return entry.bytes;
}
} // namespace

// Runs of spaces and tabs become one space and the ends are trimmed: " a\t\t b " gives "a b". A
// caller always gets visible text, since blank input is replaced by a marker.
QString tvnNormalisedLogText(const QString& text) {
    if (isAlreadyNormalised(text))
        return text;
    QString collapsed;
    collapsed.reserve(text.size());
    bool inBlank = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (!inBlank)
                collapsed += QLatin1Char(' ');
            inBlank = true;
        } else {
            collapsed += c;
            inBlank = false;
        }
    }
    QString trimmed = collapsed.trimmed();
    // The length is measured after collapsing and trimming. A text of 10250 characters keeps its
    // first 10000 and ends in "...[stripped next 250 characters]", so the result is itself over
    // the limit and a second pass would cut it again.
    if (trimmed.size() > kMaxLogTextLength) {
        const qsizetype dropped = trimmed.size() - kMaxLogTextLength;
        trimmed = fnd::format(u"%@...[stripped next %lu characters]", trimmed.left(kMaxLogTextLength),
                              static_cast<unsigned long>(dropped));
    }
    if (trimmed.isEmpty())
        return QStringLiteral("<Empty_log_string>");
    return trimmed;
}

TvnLoggerWrapper::TvnLoggerWrapper(const QString& loggerName, const QString& appName, int loggerType)
    : TvnLoggerWrapper(loggerName, appName, loggerType, QString()) {}

// The defaults passed on are level 4, mode 1 (file only), enabled, 2 MB per file and 5 files.
TvnLoggerWrapper::TvnLoggerWrapper(const QString& loggerName, const QString& appName, int loggerType,
                                   const QString& loggerDirectory)
    : TvnLoggerWrapper(loggerName, appName, 4, 1, true, 2, 5, loggerType, loggerDirectory) {}

TvnLoggerWrapper::TvnLoggerWrapper(const QString& loggerName, const QString& appName, int logLevel, int mode,
                                   bool enabled, int maxLogFileSizeInMB, int maxLogFileCount, int loggerType,
                                   const QString& loggerDirectoryPath) {
    auto& framework = logfw::LogFramework::shared();
    // A directory of its own makes this wrapper take over the framework: loggers attached by
    // others go too. This has to come before the new loggers are added at the end, or they would
    // be removed as well.
    if (!loggerDirectoryPath.isEmpty())
        framework.removeAllLoggers();

    // Only a null name gets the default; an empty one that is not null is kept.
    loggerName_ = loggerName.isNull() ? kTvnDefaultLoggerName : loggerName;
    appName_ = appName;
    logLevel_ = logLevel;
    loggingMode_ = mode;
    enabled_ = enabled;
    maxLogFileSizeInMB_ = maxLogFileSizeInMB;
    maxLogFileCount_ = maxLogFileCount;
    loggerType_ = loggerType;

    fileManager_ = std::make_shared<TvnLogFileManager>(loggerName_, loggerType, appName, loggerDirectoryPath);
    fileLogger_ = std::make_shared<logfw::FileLogger>(fileManager_);
    fileLogger_->setLogFormatter(
        std::make_shared<TvnLogMessageFormatter>(loggerType, appName, TvnLogMessageFormatter::ModeFile));
    // A negative count is raised to 0 first, because the cast would turn -1 into 4294967295.
    fileManager_->setMaximumNumberOfLogFiles(static_cast<unsigned>(std::max(0, maxLogFileCount)));
    fileLogger_->setMaximumFileSize(static_cast<quint64>(std::max(0, maxLogFileSizeInMB)) * kBytesPerMB);
    fileLogger_->setRollingFrequency(0);
    (void)fileLogger_->currentLogFile();

    // The console and system log loggers are shared objects, so the formatters set here replace
    // those of an earlier wrapper. They are set even when the mode leaves these loggers out, ready
    // for setLoggingMode to attach them.
    ttyLogger_ = logfw::ConsoleLogger::shared();
    auto tty =
        std::make_shared<TvnLogMessageFormatter>(loggerType, appName, TvnLogMessageFormatter::ModeConsole);
    tty->setConsoleType(TvnLogMessageFormatter::ConsoleTypeConsole);
    ttyLogger_->setLogFormatter(tty);
    aslLogger_ = logfw::SystemLogLogger::shared();
    auto asl =
        std::make_shared<TvnLogMessageFormatter>(loggerType, appName, TvnLogMessageFormatter::ModeConsole);
    asl->setConsoleType(TvnLogMessageFormatter::ConsoleTypeSystemLog);
    aslLogger_->setLogFormatter(asl);

    // Bit 1 stands for the file, bit 2 for console and system log together; 3 attaches all three
    // loggers and 0 none.
    if (mode & 1)
        framework.addLogger(fileLogger_);
    if (mode & 2) {
        framework.addLogger(ttyLogger_);
        framework.addLogger(aslLogger_);
    }
}

// Compares old and new bits and acts only on those that differ, so a logger that stays in use is
// not added twice. Going from 1 to 2 removes the file logger and adds the other two; setting the
// same mode again changes nothing. The lock keeps the comparison and the final store together when
// two threads call this.
void TvnLoggerWrapper::setLoggingMode(int mode) {
    std::lock_guard lock(mutex_);
    auto& framework = logfw::LogFramework::shared();
    const int old = loggingMode_;
    if ((mode & 1) && !(old & 1))
        framework.addLogger(fileLogger_);
    else if (!(mode & 1) && (old & 1))
        framework.removeLogger(fileLogger_);
    if ((mode & 2) && !(old & 2)) {
        framework.addLogger(ttyLogger_);
        framework.addLogger(aslLogger_);
    } else if (!(mode & 2) && (old & 2)) {
        framework.removeLogger(ttyLogger_);
        framework.removeLogger(aslLogger_);
    }
    loggingMode_ = mode;
}

void TvnLoggerWrapper::setMaxLogFileCount(int count) {
    if (!fileLogger_)
        return;
    // The value is stored as given, while the file manager gets it with negatives raised to 0.
    maxLogFileCount_ = count;
    fileManager_->setMaximumNumberOfLogFiles(static_cast<unsigned>(std::max(0, count)));
}

void TvnLoggerWrapper::setMaxLogFileSizeInMB(int sizeInMB) {
    if (!fileLogger_)
        return;
    maxLogFileSizeInMB_ = sizeInMB;
    fileLogger_->setMaximumFileSize(static_cast<quint64>(std::max(0, sizeInMB)) * kBytesPerMB);
}

// Neither the enabled flag nor the log level is consulted here, so a caller that wants filtering
// tests them beforehand. A null module or format drops the call, but an empty format that is not
// null is logged as "<Empty_log_string>".
void TvnLoggerWrapper::logMessageFromModule(const QString& module, int level, const char* file,
                                            const char* function, unsigned line, QStringView format,
                                            std::initializer_list<fnd::FormatArg> args) {
    if (module.isNull() || format.isNull())
        return;
    logfw::LogMessage record;
    record.text = tvnNormalisedLogText(fnd::formatArgs(format, args));
    queueRecord(std::move(record), module, level, file, function, line);
}

void TvnLoggerWrapper::logMessageWithLiteralFormat(const QString& module, int level, const char* file,
                                                   const char* function, unsigned line, QStringView format,
                                                   std::initializer_list<fnd::FormatArg> args) {
    if (module.isNull() || format.isNull())
        return;
    logfw::LogMessage record;
    // The format may be read after this call returns, hence the need for static storage. The
    // normaliser is handed along so that deferred text gets the same treatment; if nothing could
    // be captured, the text is formatted right here.
    record.deferredText = logfw::DeferredText::capture(format, args, tvnNormalisedLogText);
    if (!record.deferredText)
        record.text = tvnNormalisedLogText(fnd::formatArgs(format, args));
    queueRecord(std::move(record), module, level, file, function, line);
}

// Has to run on the thread that made the log call: time, thread ID, queue label and application
// state describe that caller and could not be recovered once the record is handled elsewhere.
void TvnLoggerWrapper::queueRecord(logfw::LogMessage&& record, const QString& module, int level,
                                   const char* file, const char* function, unsigned line) {
    record.level = level;
    record.flag = 0;
    record.context = loggerType_;
    // These flags keep a null name apart from an empty one; sharedNameBytes is called only for
    // names that are present.
    record.hasFile = file != nullptr;
    record.hasFunction = function != nullptr;
    if (file)
        record.file = sharedNameBytes(file);
    if (function)
        record.function = sharedNameBytes(function);
    record.line = line;
    record.tag = module;
    record.timestamp = fnd::Date::now();
    // The application state is read on the main thread only; records from other threads carry -1.
    record.applicationState =
        fnd::DispatchQueue::isMainThread() ? static_cast<int>(fnd::Device::applicationState()) : -1;
    // The system call and the conversion happen once per thread. The ID is written in hexadecimal,
    // so 4660 becomes "1234".
    thread_local const QString threadId = QString::number(static_cast<qulonglong>(::syscall(SYS_gettid)), 16);
    record.threadId = threadId;
    record.queueLabel = fnd::DispatchQueue::currentLabel();
    if (record.queueLabel.isNull())
        record.queueLabel = QStringLiteral("");
    logfw::LogFramework::shared().log(std::move(record));
}

void TvnLoggerWrapper::rollCurrentLogFile() {
    // The file logger exists in every mode, so the roll is requested even while mode 2 keeps it
    // detached from the framework.
    if (fileLogger_)
        fileLogger_->rollLogFileNow();
}
