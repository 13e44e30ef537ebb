/*
 * Carries log records from the calling threads to the registered loggers through one bounded queue
 * and a single detached thread. A caller's record goes into a queue slot under the framework's
 * mutex; the logging thread swaps the whole queue out, renders deferred texts and passes the run
 * to each logger with the lock released. Console and system loggers emit line by line, while the
 * file logger collects encoded lines in a buffer, writes them in chunks and moves to another file
 * by size. A log-file manager picks and orders the files and keeps their archive marks. Flushing
 * compares two running totals, records queued and records written, so both must change only under
 * the framework's mutex.
 */
#include "logging/framework/LogFramework.h"

#include "platform/foundation/FileManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace logfw {

// ---------------------------------------------------------------------------------------------
// Logger

namespace {
// Appends the text's UTF-8 bytes to `out` through `encoder`.
void appendEncoded(QByteArray& out, QStringView text, QStringEncoder& encoder) {
    const qsizetype start = out.size();
    // One UTF-16 unit needs at most 3 UTF-8 bytes (a surrogate pair takes 4 for its 2 units), so
    // this room is enough. The surplus is cut off below: for "é" 3 bytes are added and 2 are kept.
    out.resize(start + text.size() * 3);
    char* end = encoder.appendToBuffer(out.data() + start, text);
    out.resize(end - out.constData());
}
} // namespace

// The formatter is asked before `out` is touched, so a refused record leaves the lines already
// gathered there as they were.
bool LogFormatter::appendLogLine(const LogMessage& message, QByteArray& out, QStringEncoder& encoder) {
    const std::optional<QString> line = formatLogMessage(message);
    if (!line)
        return false;
    appendEncoded(out, *line, encoder);
    return true;
}

// The replaced formatter may lose its last reference here while formatterMutex_ is held, so a
// formatter's destructor must not call back into this logger's formatter methods.
void Logger::setLogFormatter(std::shared_ptr<LogFormatter> formatter) {
    std::lock_guard lock(formatterMutex_);
    formatter_ = std::move(formatter);
}

// Returns a shared copy: a formatter in use stays alive even when another thread replaces it in
// the middle of a line.
std::shared_ptr<LogFormatter> Logger::logFormatter() const {
    std::lock_guard lock(formatterMutex_);
    return formatter_;
}

std::optional<QString> Logger::format(const LogMessage& message) const {
    auto formatter = logFormatter();
    return format(formatter.get(), message);
}

std::optional<QString> Logger::format(LogFormatter* formatter, const LogMessage& message) {
    if (!formatter)
        return message.text;
    return formatter->formatLogMessage(message);
}

void Logger::logMessages(const LogMessage* messages, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        logMessage(messages[i]);
}

void consoleLog(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

// ---------------------------------------------------------------------------------------------
// LogFramework

LogFramework& LogFramework::shared() {
    // Made on first use; C++ guarantees that threads racing here get one instance. It is never
    // deleted, and run() relies on that, as it never returns.
    static auto* framework = new LogFramework; // the logging thread uses it until the process ends
    return *framework;
}

// A null logger and one already registered (compared by pointer) are ignored, so no logger
// receives a record twice. The formatter's hook runs after the lock is released, so it may call
// the framework itself.
void LogFramework::addLogger(const std::shared_ptr<Logger>& logger) {
    if (!logger)
        return;
    {
        std::lock_guard lock(mutex_);
        if (std::find(loggers_.begin(), loggers_.end(), logger) != loggers_.end())
            return;
        loggers_.push_back(logger);
    }
    if (auto formatter = logger->logFormatter())
        formatter->didAddToLogger();
}

// Null is harmless here: addLogger never stores it, so nothing is found and `logger` is not
// dereferenced. The logging thread works from its own copy of the list, so a removed logger can
// still receive the batch being written.
void LogFramework::removeLogger(const std::shared_ptr<Logger>& logger) {
    bool removed = false;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(loggers_.begin(), loggers_.end(), logger);
        if (it != loggers_.end()) {
            loggers_.erase(it);
            removed = true;
        }
    }
    if (removed) {
        if (auto formatter = logger->logFormatter())
            formatter->willRemoveFromLogger();
    }
}

void LogFramework::removeAllLoggers() {
    // The list is emptied under the lock and the hooks run on the old list afterwards, so a hook
    // may add or remove loggers without a deadlock.
    std::vector<std::shared_ptr<Logger>> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(loggers_);
    }
    for (const auto& logger : old) {
        if (auto formatter = logger->logFormatter())
            formatter->willRemoveFromLogger();
    }
}

std::vector<std::shared_ptr<Logger>> LogFramework::allLoggers() const {
    std::lock_guard lock(mutex_);
    return loggers_;
}

// Copies each argument into the field that matches its type, so that render() can rebuild the same
// list on another thread. One Utf8 or Variant argument gives up the whole capture, and the caller
// must then format the text itself.
std::optional<DeferredText> DeferredText::capture(QStringView literalFormat,
                                                  std::initializer_list<fnd::FormatArg> args, Finish finish) {
    using Type = fnd::FormatArg::Type;
    DeferredText deferred;
    // Only a view is kept: the characters themselves must still exist when render() runs.
    deferred.format_ = literalFormat;
    deferred.finish_ = finish;
    deferred.args_.reserve(static_cast<qsizetype>(args.size()));
    for (const fnd::FormatArg& arg : args) {
        Arg held;
        held.type = arg.type();
        switch (arg.type()) {
        case Type::Null:
            break;
        case Type::Signed:
            held.i = arg.toSigned();
            break;
        case Type::Unsigned:
        case Type::Pointer:
            // A pointer is held as its integer value and turned back into a pointer in render().
            // What it points to is never read here.
            held.u = arg.toUnsigned();
            break;
        case Type::Double:
            held.d = arg.toDouble();
            break;
        case Type::Text: {
            const QString& text = *arg.text();
            // A text over memory it does not own (fromRawData, a literal) is copied: the caller's
            // buffer may be gone when the line is formatted. Otherwise the data is shared.
            if (text.isNull())
                held.text = QString();
            else if (text.data_ptr().isMutable()) // heap data of its own
                held.text = text;
            else
                held.text = QString(text.constData(), text.size());
            break;
        }
        case Type::Utf8:
        case Type::Variant:
            return std::nullopt;
        }
        deferred.args_.push_back(std::move(held));
    }
    return deferred;
}

// Mirrors the switch in capture(): each type is read from the field it was stored in there. A new
// argument type needs a case in both, or it comes out of the default case as a null argument.
QString DeferredText::render() const {
    using Type = fnd::FormatArg::Type;
    QVarLengthArray<fnd::FormatArg, 4> args;
    args.reserve(args_.size());
    for (const Arg& held : args_) {
        switch (held.type) {
        case Type::Signed:
            args.push_back(fnd::FormatArg(static_cast<long long>(held.i)));
            break;
        case Type::Unsigned:
            args.push_back(fnd::FormatArg(static_cast<unsigned long long>(held.u)));
            break;
        case Type::Pointer:
            args.push_back(
                fnd::FormatArg(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(held.u))));
            break;
        case Type::Double:
            args.push_back(fnd::FormatArg(held.d));
            break;
        case Type::Text:
            args.push_back(fnd::FormatArg(held.text));
            break;
        default:
            args.push_back(fnd::FormatArg());
            break;
        }
    }
    QString text = fnd::formatArgs(format_, args.constData(), static_cast<std::size_t>(args.size()));
    return finish_ ? finish_(text) : text;
}

// Only takes a slot and decides on a wake-up, all under mutex_; rendering and output are left to
// run(). Callers can log from any thread, and the order in which they get the lock is the order of
// the lines.
bool LogFramework::log(LogMessage&& message) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // Counts only waiting records. The batch being written has already left the queue, so it
        // takes none of the 50000 places.
        if (queued_ >= kMaxQueuedMessages) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        // The slot's written record, if any, is released here (see the class comment).
        if (queued_ < queue_.size())
            queue_[queued_] = std::move(message);
        else
            queue_.push_back(std::move(message));
        ++queued_;
        // Dropped records return before this point and are not counted; otherwise flush() would
        // wait for records that are never written.
        ++enqueued_;
        // The thread starts with the first record and blocks on mutex_ until this call lets go. No
        // wake-up is needed for it: consumerState_ starts as Busy, and its first wait already
        // finds queued_ above zero.
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        // Only a sleeping logging thread needs a wake-up, and a gathering one once a batch is ready; a
        // busy one finds the record itself.
        wake = consumerState_ == ConsumerState::Idle ||
               (consumerState_ == ConsumerState::Gathering && queued_ >= kWakeBatch);
        if (wake)
            consumerState_ = ConsumerState::Busy; // one wake-up is enough until it looks again
    }
    // Notified after the lock is released, so the woken thread does not run straight into a mutex
    // still held here.
    if (wake)
        wake_.notify_one();
    return true;
}

namespace {
// Set once at the start of run(), so it is true on the logging thread alone. flush() reads it to
// avoid waiting for a total that only its own thread can advance.
thread_local bool tlsOnLoggingThread = false;
} // namespace

// Each round waits for a record, gathers briefly, swaps the queue out, writes the batch unlocked
// and then publishes the new total. mutex_ is held at the top of every round and released while
// loggers work, so a slow logger does not block callers.
void LogFramework::run() {
    pthread_setname_np(pthread_self(), "logging");
    tlsOnLoggingThread = true;
    std::vector<LogMessage> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        consumerState_ = ConsumerState::Idle;
        wake_.wait(lock, [&] { return queued_ > 0; });
        // With 64 or more records waiting, or a flush pending, the gathering pause is skipped and
        // the batch is written at once.
        if (queued_ < kWakeBatch && flushWaiters_ == 0) {
            // More records usually follow the first: write them together (a line waits at most this).
            consumerState_ = ConsumerState::Gathering;
            wake_.wait_for(lock, std::chrono::milliseconds(2),
                           [&] { return queued_ >= kWakeBatch || flushWaiters_ > 0; });
        }
        consumerState_ = ConsumerState::Busy;
        // Take everything queued at once: callers contend for the lock once per batch, not per line.
        // The callers go on in the batch's old slots.
        batch.swap(queue_);
        // The count has to be taken with the swap, because batch.size() also includes old slots.
        // With 1024 kept slots and 3 new records, only the first 3 may be written; going by the
        // size would repeat old lines.
        const std::size_t count = std::exchange(queued_, 0);
        // A copy, so loggers can be added or removed during the batch. Its shared pointers keep
        // each logger alive until the batch is done.
        const auto loggers = loggers_;
        lock.unlock();
        for (std::size_t i = 0; i < count; ++i) {
            LogMessage& message = batch[i];
            if (message.deferredText) {
                // Rendered once, ahead of all loggers, so each of them sees the finished text. The
                // reset then releases the held arguments.
                message.text = message.deferredText->render();
                message.deferredText.reset();
            }
        }
        for (const auto& logger : loggers)
            logger->logMessages(batch.data(), count);
        // The written records stay for the callers to release, but not without bound: the slots past
        // kKeptRecords and the long texts are released here.
        if (batch.size() > kKeptRecords)
            batch.erase(batch.begin() + kKeptRecords, batch.end());
        // Slots past `count` need no check: they were handled when their own batch was written.
        // With count 1500, the 476 slots past 1024 are erased above and the first 1024 are checked
        // here.
        for (std::size_t i = 0; i < std::min(count, kKeptRecords); ++i) {
            if (batch[i].text.capacity() > kKeptTextCapacity)
                batch[i].text = QString();
        }
        lock.lock();
        // Raised only after each logger has been given the batch, so a flush() that sees its
        // target reached knows that the records have been handed over.
        written_ += count;
        if (flushWaiters_ > 0) {
            // Woken outside the lock: a waiter does not wake only to wait for it.
            lock.unlock();
            drained_.notify_all();
            lock.lock();
        }
    }
}

// Waits for the queue to catch up, then flushes the loggers on the calling thread, outside the
// lock.
void LogFramework::flush() {
    if (tlsOnLoggingThread)
        return;
    std::vector<std::shared_ptr<Logger>> loggers;
    {
        std::unique_lock lock(mutex_);
        // Fixes the goal at the time of the call. With 10 records queued and 7 written it waits
        // for a total of 10; records logged later do not extend the wait.
        const quint64 target = enqueued_;
        if (written_ < target) {
            ++flushWaiters_;
            // A gathering logging thread writes at once; an idle or busy one needs no wake-up (the last
            // record woke an idle one).
            if (consumerState_ == ConsumerState::Gathering) {
                // Marked Busy so that a log() call in the meantime does not send a second wake-up.
                // The gathering wait ends because flushWaiters_ was raised first.
                consumerState_ = ConsumerState::Busy;
                wake_.notify_one();
            }
            drained_.wait(lock, [&] { return written_ >= target; });
            --flushWaiters_;
        }
        loggers = loggers_;
    }
    for (const auto& logger : loggers)
        logger->flush();
}

// ---------------------------------------------------------------------------------------------
// LogFileManager

namespace {
// On Linux, attributes that ordinary processes set on their own files need the "user." prefix.
constexpr const char* kArchivedAttribute = "user.vesquor.log.archived";

// Where the file system takes no extended attributes, the mark is kept for this process only.
std::mutex gArchivedFallbackMutex;
std::set<QString> gArchivedFallback;

struct FileTimes {
    qint64 birthNs = 0;
    qint64 sizeBytes = 0;
};

// Yields the creation time in nanoseconds and the size, or nothing when the file cannot be
// examined. 2 s and 5 ns become 2000000005.
std::optional<FileTimes> fileTimes(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE, &sx) == 0) {
        FileTimes t;
        // Not every file system records a creation time; stx_mask tells whether one was filled in.
        // The modification time, requested in the same call, stands in for it.
        const auto& ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        t.birthNs = static_cast<qint64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
        t.sizeBytes = static_cast<qint64>(sx.stx_size);
        return t;
    }
    return std::nullopt;
}
} // namespace

LogFileManager::LogFileManager(QString logsDirectory)
    : logsDirectory_(std::move(logsDirectory)) {}

// Checks the folder on each call, so one deleted while running is made again. A failure is only
// reported: the path is returned anyway, and the later file operation fails by itself.
QString LogFileManager::logsDirectory() const {
    // Owner-only, like every folder of the application's data: made 0700, or mended when an earlier
    // version left it open to others.
    bool isDirectory = false;
    if (fnd::FileManager::fileExists(logsDirectory_, &isDirectory) && isDirectory)
        (void)fnd::FileManager::makePrivate(logsDirectory_);
    else if (!fnd::FileManager::createDirectory(logsDirectory_, true))
        consoleLog(QStringLiteral("Error creating logsDirectory: %1").arg(logsDirectory_));
    return logsDirectory_;
}

bool LogFileManager::isLogFile(const QString& fileName) const {
    return fileName.endsWith(QStringLiteral(".log"));
}

QStringList LogFileManager::unsortedLogFilePaths() const {
    const QDir dir(logsDirectory());
    QStringList paths;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (isLogFile(name))
            paths << dir.filePath(name);
    }
    return paths;
}

QStringList LogFileManager::sortedLogFilePaths() const {
    struct Entry {
        QString path;
        qint64 birth;
    };
    std::vector<Entry> entries;
    for (const QString& path : unsortedLogFilePaths()) {
        const auto times = fileTimes(path);
        // A file whose times cannot be read, for example one removed since the listing, gets 0 and
        // sorts last. Times are read before sorting, so the comparison cannot change its answer
        // midway.
        entries.push_back({path, times ? times->birthNs : 0});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.birth != b.birth)
            return a.birth > b.birth;
        return a.path > b.path; // names carry their creation time: the later name is newer
    });
    QStringList out;
    for (const auto& e : entries)
        out << e.path;
    return out;
}

// The name holds the current time in milliseconds, as in log-1700000000123.log, so two calls
// within one millisecond give the same path. The name must pass isLogFile(), or the file would not
// be found again after a restart.
std::optional<QString> LogFileManager::createNewLogFile() {
    const QString path =
        QDir(logsDirectory()).filePath(QStringLiteral("log-%1.log").arg(fnd::Date::now().msecsSinceEpoch()));
    if (!fnd::FileManager::writeData(path, QByteArray(), fnd::FileProtection::None, false))
        return std::nullopt;
    return path;
}

bool LogFileManager::isArchived(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    char value = 0;
    const ssize_t n = ::getxattr(native.constData(), kArchivedAttribute, &value, 1);
    // Only an attribute of exactly one byte decides. If it is missing, longer or unsupported, the
    // in-process set is asked.
    if (n == 1)
        return value == '1';
    std::lock_guard lock(gArchivedFallbackMutex);
    return gArchivedFallback.count(path) > 0;
}

void LogFileManager::setArchived(const QString& path, bool archived) {
    const QByteArray native = QFile::encodeName(path);
    const char value = archived ? '1' : '0';
    const bool stored = ::setxattr(native.constData(), kArchivedAttribute, &value, 1, 0) == 0;
    std::lock_guard lock(gArchivedFallbackMutex);
    // The set holds only paths whose mark could not be stored on the file. Any other outcome
    // removes the path, so no outdated entry outlives a later successful call.
    if (archived && !stored)
        gArchivedFallback.insert(path);
    else
        gArchivedFallback.erase(path);
}

// ---------------------------------------------------------------------------------------------
// FileLogger

FileLogger::FileLogger(std::shared_ptr<LogFileManager> manager)
    : manager_(std::move(manager)) {}

// Writes what is pending and closes the file without archiving it, so a later FileLogger can
// continue it while it is below the maximum size.
FileLogger::~FileLogger() {
    std::lock_guard lock(mutex_);
    writePendingLocked();
    if (fd_ >= 0)
        ::close(fd_);
}

// Makes sure a file is open: it continues the newest one when that is unarchived and below the
// limit, and otherwise asks the manager for another. The caller must hold mutex_. On failure fd_
// stays -1, so the next record tries again from the start.
bool FileLogger::openCurrentLocked() {
    if (fd_ >= 0)
        return true;
    const QStringList files = manager_->sortedLogFilePaths();
    QString path;
    if (!files.isEmpty()) {
        const QString& newest = files.first();
        const auto times = fileTimes(newest);
        const quint64 max = maxFileSize_.load();
        // Only the newest file is considered. A file of exactly the maximum size is already full,
        // and a maximum of 0 sets no limit.
        if (!LogFileManager::isArchived(newest) && times &&
            (max == 0 || static_cast<quint64>(times->sizeBytes) < max)) {
            path = newest;
        } else if (!LogFileManager::isArchived(newest)) {
            // A newest file that cannot be continued because of its size or unreadable times is
            // marked, just as if it had been rolled.
            LogFileManager::setArchived(newest, true);
        }
    }
    bool handedBack = false;
    if (path.isEmpty()) {
        const auto created = manager_->createNewLogFile();
        if (!created)
            return false;
        path = *created;
        // The manager continues a file made within the same second: it is current again.
        handedBack = path == lastArchivedPath_;
        if (handedBack)
            LogFileManager::setArchived(path, false);
    }
    // O_APPEND sends each write to the current end of the file, which matters after
    // writePendingLocked() has cut a torn line off. O_CLOEXEC keeps the descriptor out of programs
    // started by this process.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        consoleLog(
            QStringLiteral("Exception in %1: %2")
                .arg(QStringLiteral("currentLogFileHandle"), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // A file an earlier version left readable by others is mended.
    (void)fnd::FileManager::makePrivate(path);
    struct stat st {};
    written_ = ::fstat(fd, &st) == 0 ? static_cast<quint64>(st.st_size) : 0;
    // Needs written_ from the line above. With a maximum of 1048576 and a handed-back file of
    // 1048600 bytes, the next roll waits for 2097176; without this floor each further line would
    // roll again.
    rollFloor_ = handedBack ? written_ + maxFileSize_.load() : 0;
    fd_ = fd;
    currentPath_ = path;
    return true;
}

void FileLogger::closeAndArchiveLocked() {
    if (fd_ < 0)
        return;
    // Must come before the close, as the pending lines belong to this file and need its
    // descriptor.
    writePendingLocked();
    ::close(fd_);
    fd_ = -1;
    LogFileManager::setArchived(currentPath_, true);
    // Remembered so that openCurrentLocked() can tell when the manager hands back this same file.
    lastArchivedPath_ = currentPath_;
    currentPath_.clear();
}

std::optional<QString> FileLogger::currentLogFile() {
    std::lock_guard lock(mutex_);
    if (!openCurrentLocked())
        return std::nullopt;
    return currentPath_;
}

void FileLogger::rollLogFileNow() {
    std::lock_guard lock(mutex_);
    closeAndArchiveLocked();
}

// Formats first and opens the file second, so a record the formatter refuses never creates a file.
// The caller holds mutex_ and must call writePendingLocked() afterwards for whatever stays below
// the chunk size.
void FileLogger::appendLocked(LogFormatter* formatter, const LogMessage& message) {
    // Written straight into the pending bytes: no buffer of its own per line. A line the file cannot
    // take (no file could be opened) is taken back.
    const qsizetype start = pending_.size();
    if (formatter) {
        if (!formatter->appendLogLine(message, pending_, encoder_))
            return;
    } else {
        appendEncoded(pending_, message.text, encoder_);
    }
    if (!openCurrentLocked()) {
        pending_.resize(start);
        return;
    }
    // The size check comes first for a reason: after an empty line, back() would be the line break
    // of the previous line, and the empty line would vanish. A line that already ends in a break
    // gets no second one.
    if (pending_.size() == start || pending_.back() != '\n')
        pending_.append('\n');
    const quint64 max = maxFileSize_.load();
    // Counts bytes on disk and bytes waiting. With a maximum of 100, 80 written and 25 pending,
    // 105 triggers the roll; the line that crosses the limit still goes into the old file.
    const quint64 size = written_ + static_cast<quint64>(pending_.size());
    if (max > 0 && size >= max && size >= rollFloor_)
        closeAndArchiveLocked(); // writes the pending lines first
    else if (pending_.size() >= kWriteChunk)
        writePendingLocked();
}

// Empties the buffer whatever happens: lines that could not be written are dropped and reported,
// not tried again. The caller must hold mutex_.
void FileLogger::writePendingLocked() {
    if (pending_.isEmpty())
        return;
    if (fd_ < 0) {
        pending_.resize(0);
        return;
    }
    const char* data = pending_.constData();
    const auto total = static_cast<std::size_t>(pending_.size());
    std::size_t done = 0;
    int error = 0;
    while (done < total) {
        const ssize_t n = ::write(fd_, data + done, total - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            continue;
        } else {
            // Saved at once, before later calls can change errno. A write of 0 bytes sets no
            // errno, so it is reported as a full disk.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    if (done < total) {
        // Keep the whole lines that made it; cut the torn one off.
        std::size_t whole = 0;
        // Looks back from the last byte written for a line break. For "ab\ncd\n" with 5 of 6 bytes
        // written, `whole` is 3: the file keeps "ab\n" and one line is reported lost.
        for (std::size_t i = done; i > 0; --i) {
            if (data[i - 1] == '\n') {
                whole = i;
                break;
            }
        }
        // When the write stopped right after a line break there is nothing to cut, and the file is
        // left alone.
        if (whole < done && ::ftruncate(fd_, static_cast<off_t>(written_ + whole)) != 0)
            error = errno;
        written_ += whole;
        const auto lost = std::count(data + whole, data + total, '\n');
        consoleLog(QStringLiteral("Exception in %1: %2 (%3 lines not written)")
                       .arg(QStringLiteral("logMessage:"), QString::fromLocal8Bit(std::strerror(error)))
                       .arg(lost));
    } else {
        written_ += total;
    }
    pending_.resize(0); // keeps the buffer for the next batch
}

// Ends with a write, so a record logged singly does not wait in the buffer.
void FileLogger::logMessage(const LogMessage& message) {
    auto formatter = logFormatter();
    std::lock_guard lock(mutex_);
    appendLocked(formatter.get(), message);
    writePendingLocked();
}

void FileLogger::logMessages(const LogMessage* messages, std::size_t count) {
    // Taken once, before mutex_, so the two mutexes are never held together here. The local shared
    // pointer keeps the formatter valid for the whole run; a new one takes effect with the next
    // run.
    auto formatter = logFormatter();
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < count; ++i)
        appendLocked(formatter.get(), messages[i]);
    // Writes the rest that stayed below kWriteChunk, so no line is left in memory when the lock is
    // released.
    writePendingLocked();
}

void FileLogger::flush() {
    std::lock_guard lock(mutex_);
    writePendingLocked();
}

// ---------------------------------------------------------------------------------------------
// Console and system log

std::shared_ptr<ConsoleLogger> ConsoleLogger::shared() {
    static const auto logger = std::make_shared<ConsoleLogger>();
    return logger;
}

void ConsoleLogger::logMessage(const LogMessage& message) {
    const std::optional<QString> line = format(message);
    if (!line)
        return;
    const QByteArray bytes = line->toUtf8();
    // The text is passed as an argument, so percent signs in it are printed as they are. Line and
    // break go out in one call, since stdio locks the stream per call and another thread's output
    // cannot come between them.
    std::fprintf(stderr, "%s\n", bytes.constData());
}

std::shared_ptr<SystemLogLogger> SystemLogLogger::shared() {
    static const auto logger = std::make_shared<SystemLogLogger>();
    return logger;
}

// Maps levels 1 to 4 to falling syslog severities: level 3 becomes LOG_WARNING, while 0, 5 and any
// other value go out as LOG_DEBUG.
void SystemLogLogger::logMessage(const LogMessage& message) {
    const std::optional<QString> line = format(message);
    if (!line)
        return;
    int priority = LOG_DEBUG;
    switch (message.level) {
    case 1:
        priority = LOG_CRIT;
        break;
    case 2:
        priority = LOG_ERR;
        break;
    case 3:
        priority = LOG_WARNING;
        break;
    case 4:
        priority = LOG_INFO;
        break;
    default:
        break;
    }
    const QByteArray bytes = line->toUtf8();
    ::syslog(LOG_USER | priority, "%s", bytes.constData());
}

} // namespace logfw
