#include "logging/TvnLogMessageFormatter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

const QString kPerfMarker = QStringLiteral("tvnPerfArgs:");

} // namespace

QString quotedCsvField(const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString tvnDefaultAppName() {
    static const QString name = [] {
        const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
        QString n = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
        if (n.isEmpty())
            n = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
        return n;
    }();
    return name;
}

TvnLogMessageFormatter::TvnLogMessageFormatter(int loggerType, const QString& appName, int mode)
    : loggerType_(loggerType)
    , loggingMode_(mode)
    , appName_(appName) {}

QString TvnLogMessageFormatter::appName() const {
    return appName_.isEmpty() ? tvnDefaultAppName() : appName_;
}

void TvnLogMessageFormatter::didAddToLogger() {
    atomicLoggerCount_.fetch_add(1);
}

void TvnLogMessageFormatter::willRemoveFromLogger() {
    atomicLoggerCount_.fetch_sub(1);
}

std::optional<QString> TvnLogMessageFormatter::formatLogMessage(const logfw::LogMessage& message) {
    if (message.context != loggerType_)
        return std::nullopt;
    if (loggingMode_ == ModeFile)
        return fileMessageFromMessage(message);
    if (loggingMode_ == ModeConsole)
        return consoleMessageFromMessage(message);
    return std::nullopt;
}

QString TvnLogMessageFormatter::messageClassForLevel(int level) {
    switch (level) {
    case 1:
        return QStringLiteral("CRITICAL");
    case 2:
        return QStringLiteral("ERROR");
    case 3:
        return QStringLiteral("WARNING");
    case 4:
        return QStringLiteral("INFO");
    case 5:
        return QStringLiteral("DETAIL");
    default:
        break;
    }
    if (level >= 7 && level <= 15)
        return QStringLiteral("DEBUG%1").arg(level - 5);
    return QStringLiteral("DEBUG1");
}

std::optional<QString> TvnLogMessageFormatter::eventKind(int kind) {
    switch (kind) {
    case 0:
        return QStringLiteral("Start");
    case 1:
        return QStringLiteral("Stop");
    case 2:
        return QStringLiteral("Timestamp");
    default:
        return std::nullopt;
    }
}

QVariantMap TvnLogMessageFormatter::perfArgsFromMessage(const QString& text) {
    QVariantMap result;
    const qsizetype marker = text.indexOf(kPerfMarker);
    if (marker < 0) {
        result.insert(QStringLiteral("tvnActualLogMsg"), text);
        result.insert(QStringLiteral("tvnPerfEventName"), QString());
        result.insert(QStringLiteral("tvnPerfEventType"), QString());
        result.insert(QStringLiteral("tvnPerfEventContext"), qint64(0));
        return result;
    }
    result.insert(QStringLiteral("tvnActualLogMsg"), text.left(marker));
    const QStringList parts = text.mid(marker + kPerfMarker.size()).split(QLatin1Char(':'));
    result.insert(QStringLiteral("tvnPerfEventName"), parts.value(0));
    bool ok = false;
    const int kind = parts.size() > 1 ? parts.at(1).toInt(&ok) : -1;
    result.insert(QStringLiteral("tvnPerfEventType"), ok ? eventKind(kind).value_or(QString()) : QString());
    result.insert(QStringLiteral("tvnPerfEventContext"),
                  parts.size() > 2 ? parts.at(2).toLongLong() : qint64(0));
    return result;
}

namespace {
// Lines come many to a second: the text of the second (and its zone offset, which changes only on
// a whole second) is made once per thread and the milliseconds are put in by hand.
struct SecondText {
    std::int64_t second = std::numeric_limits<std::int64_t>::min();
    QString before; // up to and including the '.' before the milliseconds
    QString after;  // the zone after them
    QByteArray beforeUtf8, afterUtf8;
    bool usable = false;
};

// The cached text of the date's second, or null when the formatter's text has no milliseconds
// where they are expected (then the date is formatted in full).
const SecondText* secondTextFor(std::int64_t ms, int* millis) {
    thread_local SecondText cache;
    const std::int64_t second = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    *millis = static_cast<int>(ms - second * 1000);
    if (cache.second != second) {
        const QString whole = TvnLogMessageFormatter::formattedStringFromDateUncached(
            fnd::Date::fromMSecsSinceEpoch(second * 1000));
        const qsizetype dot = whole.indexOf(QLatin1Char('.'));
        cache.second = second;
        cache.usable = dot > 0 && whole.size() >= dot + 4 && whole.mid(dot + 1, 3) == QLatin1String("000");
        cache.before = cache.usable ? whole.left(dot + 1) : QString();
        cache.after = cache.usable ? whole.mid(dot + 4) : QString();
        cache.beforeUtf8 = cache.before.toUtf8();
        cache.afterUtf8 = cache.after.toUtf8();
    }
    return cache.usable ? &cache : nullptr;
}

// The columns whose texts repeat from line to line (a thread's lines share all of them, a call
// site its function and file).
enum class Column { Module, Function, Queue, Thread, App, File, Count };

// Writes a line into a buffer sized beforehand (see fileMessageFromMessage): no per-character
// bookkeeping of a growing string.
class LineWriter {
public:
    explicit LineWriter(char16_t* at)
        : p_(at) {}
    char16_t* position() const { return p_; }

    void put(char16_t c) { *p_++ = c; }
    void put(QStringView text) {
        if (text.isEmpty())
            return; // a null text has no memory to copy from
        std::memcpy(p_, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
        p_ += text.size();
    }
    void putLatin1(const char* text, qsizetype size) {
        for (qsizetype i = 0; i < size; ++i)
            *p_++ = static_cast<unsigned char>(text[i]);
    }
    template <std::size_t N> void putLiteral(const char (&text)[N]) { putLatin1(text, N - 1); }
    void putNumber(qint64 value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        putLatin1(digits, static_cast<qsizetype>(result.ptr - digits));
    }
    // A CSV field, in double quotes (inner ones doubled) only when it must be.
    void putCsv(QStringView value) {
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u == ',' || u == '"' || u == '\n' || u == '\r') {
                putQuoted(value);
                return;
            }
        }
        put(value);
    }
    void putQuoted(QStringView value) {
        put(u'"');
        for (const QChar c : value) {
            if (c.unicode() == u'"')
                put(u'"');
            put(c.unicode());
        }
        put(u'"');
    }
    void putCsv(Column, QStringView value) { putCsv(value); }
    // A file or function name as the caller passed it (UTF-8), "(null)" when none was given.
    void putCsvName(Column, bool present, const QByteArray& utf8) {
        if (!present) {
            putLiteral("(null)");
            return;
        }
        for (const char c : utf8) {
            if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '"' || c == '\n' || c == '\r') {
                putCsv(QString::fromUtf8(utf8));
                return;
            }
        }
        putLatin1(utf8.constData(), utf8.size());
    }
    // The date from the cached text of its second, else its text in full.
    void putDate(const SecondText* second, int millis, const QString& full) {
        if (!second) {
            put(full);
            return;
        }
        put(second->before);
        put(static_cast<char16_t>(u'0' + millis / 100));
        put(static_cast<char16_t>(u'0' + millis / 10 % 10));
        put(static_cast<char16_t>(u'0' + millis % 10));
        put(second->after);
    }

private:
    char16_t* p_;
};

// The CSV bytes last written for a column's text, with a copy of that text (of its own: never over
// the caller's memory) to compare the next line's with.
struct ColumnBytes {
    QString text;
    QByteArray name; // the UTF-8 names (function, file)
    bool present = false;
    bool valid = false;
    QByteArray bytes;
};

// The same line as UTF-8 bytes, into a buffer sized beforehand: the texts through the logger's
// encoder, as the whole line's text would be (each field starts and ends beside an ASCII character
// of the line, so no pair of surrogates is split), the level's and state's names copied while they
// are ASCII, and a repeated column's bytes as they were last written. The characters passed one by
// one and the literals are ASCII.
class Utf8LineWriter {
public:
    Utf8LineWriter(char* at, QStringEncoder& encoder)
        : p_(at)
        , encoder_(encoder) {}
    char* position() const { return p_; }

    void put(char16_t c) { *p_++ = static_cast<char>(c); }
    // A short text: copied while it is ASCII (the encoder's call costs more than a level's name).
    void put(QStringView text) {
        char* p = p_; // a local: a store through a char pointer could alias the member
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                p_ = encoder_.appendToBuffer(p_, text);
                return;
            }
            *p++ = static_cast<char>(c.unicode());
        }
        p_ = p;
    }
    void putLatin1(const char* text, qsizetype size) {
        std::memcpy(p_, text, static_cast<size_t>(size));
        p_ += size;
    }
    template <std::size_t N> void putLiteral(const char (&text)[N]) { putLatin1(text, N - 1); }
    void putNumber(qint64 value) { p_ = std::to_chars(p_, p_ + 24, value).ptr; }
    void putCsv(QStringView value) {
        if (needsQuotes(value))
            putQuoted(value);
        else
            p_ = encoder_.appendToBuffer(p_, value);
    }
    void putCsv(Column column, QStringView value) {
        ColumnBytes& last = lastBytes(column);
        if (last.valid && last.text == value) {
            putLatin1(last.bytes.constData(), last.bytes.size());
            return;
        }
        char* const start = p_;
        putCsv(value);
        keep(last.text, value);
        keep(last.bytes, QByteArrayView(start, p_ - start));
        last.valid = true;
    }
    // The quoted text's characters encoded a run at a time, each inner double quote doubled.
    void putQuoted(QStringView value) {
        *p_++ = '"';
        qsizetype from = 0;
        for (qsizetype quote = value.indexOf(u'"'); quote >= 0; quote = value.indexOf(u'"', from)) {
            p_ = encoder_.appendToBuffer(p_, value.sliced(from, quote + 1 - from));
            *p_++ = '"';
            from = quote + 1;
        }
        p_ = encoder_.appendToBuffer(p_, value.sliced(from));
        *p_++ = '"';
    }
    void putCsvName(Column column, bool present, const QByteArray& utf8) {
        ColumnBytes& last = lastBytes(column);
        if (last.valid && last.present == present && last.name == utf8) {
            putLatin1(last.bytes.constData(), last.bytes.size());
            return;
        }
        char* const start = p_;
        if (!present) {
            putLiteral("(null)");
        } else {
            const bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) {
                const auto b = static_cast<unsigned char>(c);
                return b < 0x80 && b != ',' && b != '"' && b != '\n' && b != '\r';
            });
            if (plain)
                putLatin1(utf8.constData(), utf8.size());
            else
                putCsv(QString::fromUtf8(utf8));
        }
        last.present = present;
        keep(last.name, utf8);
        keep(last.bytes, QByteArrayView(start, p_ - start));
        last.valid = true;
    }
    void putDate(const SecondText* second, int millis, const QString& full) {
        if (!second) {
            p_ = encoder_.appendToBuffer(p_, full);
            return;
        }
        putLatin1(second->beforeUtf8.constData(), second->beforeUtf8.size());
        put(static_cast<char16_t>(u'0' + millis / 100));
        put(static_cast<char16_t>(u'0' + millis / 10 % 10));
        put(static_cast<char16_t>(u'0' + millis % 10));
        putLatin1(second->afterUtf8.constData(), second->afterUtf8.size());
    }

private:
    static bool needsQuotes(QStringView value) {
        for (const QChar c : value) {
            const char16_t u = c.unicode();
            if (u == ',' || u == '"' || u == '\n' || u == '\r')
                return true;
        }
        return false;
    }
    // Copies written over the last ones (their memory kept: lines from two call sites in turn
    // change the function and file columns on every line).
    static void keep(QString& into, QStringView text) {
        into.resize(text.size());
        if (!text.isEmpty())
            std::memcpy(into.data(), text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    static void keep(QByteArray& into, QByteArrayView bytes) {
        into.resize(bytes.size());
        if (!bytes.isEmpty())
            std::memcpy(into.data(), bytes.data(), static_cast<size_t>(bytes.size()));
    }
    // Kept per thread: the bytes depend on the texts alone (every file logger's encoder is UTF-8).
    static ColumnBytes& lastBytes(Column column) {
        thread_local std::array<ColumnBytes, static_cast<std::size_t>(Column::Count)> columns;
        return columns[static_cast<std::size_t>(column)];
    }

    char* p_;
    QStringEncoder& encoder_;
};

// The date's text: from the cached second when there is one (`full` stays empty), else in full.
struct DateText {
    const SecondText* second = nullptr;
    int millis = 0;
    QString full;
    qsizetype size() const { return second ? second->before.size() + 3 + second->after.size() : full.size(); }
};

DateText dateTextFor(const fnd::Date& date) {
    DateText text;
    text.second = secondTextFor(date.msecsSinceEpoch(), &text.millis);
    if (!text.second)
        text.full = TvnLogMessageFormatter::formattedStringFromDateUncached(date);
    return text;
}
} // namespace

QString TvnLogMessageFormatter::formattedStringFromDate(const fnd::Date& date) {
    const DateText parts = dateTextFor(date);
    if (!parts.second)
        return parts.full;
    QString text(parts.size(), Qt::Uninitialized);
    LineWriter writer(reinterpret_cast<char16_t*>(text.data()));
    writer.putDate(parts.second, parts.millis, parts.full);
    return text;
}

QString TvnLogMessageFormatter::formattedStringFromDateUncached(const fnd::Date& date) {
    fnd::DateFormatter& formatter =
        fnd::DateFormatter::threadLocal(QStringLiteral("TvnLogMsgDateFormatter"), [](fnd::DateFormatter& f) {
            f.setLocale(fnd::Locale(QStringLiteral("en_US@calendar=gregorian")));
            f.setTimeZone(fnd::TimeZone::systemTimeZone());
            f.setDateFormat(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSSZ"));
        });
    return formatter.stringFromDate(date);
}

QString TvnLogMessageFormatter::headerForLoggerType(int loggerType) {
    QString header = QStringLiteral("Timestamp,Module,Message Class (Log Level),Function,");
    if (loggerType == 2)
        header += QStringLiteral("Event name,Event type,Event context,");
    header += QStringLiteral("Message,Application state,Queue,Thread ID,App,File,Line\n");
    return header;
}

namespace {
QString applicationStateName(int state) {
    switch (state) {
    case 0:
        return QStringLiteral("Active");
    case 1:
        return QStringLiteral("Inactive");
    case 2:
        return QStringLiteral("Background");
    default:
        return QStringLiteral("-");
    }
}

QString applicationStateLetter(int state) {
    switch (state) {
    case 0:
        return QStringLiteral("A");
    case 1:
        return QStringLiteral("I");
    case 2:
        return QStringLiteral("B");
    default:
        return QStringLiteral("-");
    }
}

QString nameOrNull(bool present, const QByteArray& utf8) {
    return present ? QString::fromUtf8(utf8) : QStringLiteral("(null)");
}
} // namespace

namespace {
// What a file line is made of beside the record's own fields.
struct FileLineParts {
    QString perfName, perfType, perfText;
    qint64 perfContext = 0;
    QStringView text;
    QString app;
    DateText date;

    // The most characters (`perUnit` 1) or UTF-8 bytes (`perUnit` 3) the line can take: each field
    // at most doubled by quoting, plus its quotes and comma; the rest is short and fixed.
    qsizetype bound(const logfw::LogMessage& message, qsizetype perUnit) const {
        const auto room = [perUnit](qsizetype units) { return (perUnit == 1 ? 2 : perUnit) * units + 3; };
        return perUnit * date.size() + 96 + room(message.tag.size()) + room(message.function.size()) +
               room(perfName.size()) + room(perfType.size()) + room(text.size()) +
               room(message.queueLabel.size()) + room(message.threadId.size()) + room(app.size()) +
               room(message.file.size());
    }
};

FileLineParts fileLineParts(const TvnLogMessageFormatter& formatter, const logfw::LogMessage& message) {
    FileLineParts parts;
    parts.text = message.text;
    if (formatter.loggerType() == 2) {
        const QVariantMap perf = TvnLogMessageFormatter::perfArgsFromMessage(message.text);
        parts.perfName = perf.value(QStringLiteral("tvnPerfEventName")).toString();
        parts.perfType = perf.value(QStringLiteral("tvnPerfEventType")).toString();
        parts.perfContext = perf.value(QStringLiteral("tvnPerfEventContext")).toLongLong();
        parts.perfText = perf.value(QStringLiteral("tvnActualLogMsg")).toString();
        parts.text = parts.perfText;
    }
    parts.app = formatter.appName();
    parts.date = dateTextFor(message.timestamp);
    return parts;
}

template <typename Writer>
void writeFileLine(Writer& w, int loggerType, const logfw::LogMessage& message, const FileLineParts& parts) {
    w.putLiteral("\" ");
    w.putDate(parts.date.second, parts.date.millis, parts.date.full);
    w.putLiteral(" \",");
    w.putCsv(Column::Module, message.tag);
    w.put(u',');
    // "<class> (<level>)": neither part holds a character that needs quotes.
    w.put(TvnLogMessageFormatter::messageClassForLevel(message.level));
    w.putLiteral(" (");
    w.putNumber(message.level);
    w.putLiteral("),");
    w.putCsvName(Column::Function, message.hasFunction, message.function);
    w.put(u',');
    if (loggerType == 2) {
        w.putCsv(parts.perfName);
        w.put(u',');
        w.putCsv(parts.perfType);
        w.put(u',');
        w.putNumber(parts.perfContext);
        w.put(u',');
    }
    w.putQuoted(parts.text);
    w.put(u',');
    w.put(applicationStateName(message.applicationState));
    w.put(u',');
    w.putCsv(Column::Queue, message.queueLabel);
    w.put(u',');
    w.putCsv(Column::Thread, message.threadId);
    w.put(u',');
    w.putCsv(Column::App, parts.app);
    w.put(u',');
    w.putCsvName(Column::File, message.hasFile, message.file);
    w.put(u',');
    w.putNumber(static_cast<int>(message.line));
}
} // namespace

QString TvnLogMessageFormatter::fileMessageFromMessage(const logfw::LogMessage& message) const {
    const FileLineParts parts = fileLineParts(*this, message);
    QString line(parts.bound(message, 1), Qt::Uninitialized);
    auto* const start = reinterpret_cast<char16_t*>(line.data());
    LineWriter w(start);
    writeFileLine(w, loggerType_, message, parts);
    line.truncate(w.position() - start);
    return line;
}

bool TvnLogMessageFormatter::appendLogLine(const logfw::LogMessage& message, QByteArray& out,
                                           QStringEncoder& encoder) {
    if (message.context != loggerType_ || loggingMode_ != ModeFile)
        return LogFormatter::appendLogLine(message, out, encoder);
    const FileLineParts parts = fileLineParts(*this, message);
    const qsizetype start = out.size();
    out.resize(start + parts.bound(message, 3));
    Utf8LineWriter w(out.data() + start, encoder);
    writeFileLine(w, loggerType_, message, parts);
    out.resize(w.position() - out.constData());
    return true;
}

QString TvnLogMessageFormatter::consoleMessageFromMessage(const logfw::LogMessage& message) const {
    QString text = message.text;
    QString line;
    if (consoleType_ == ConsoleTypeConsole)
        line += formattedStringFromDate(message.timestamp) + QLatin1Char(' ') + appName();
    line += QLatin1Char('[') + message.tag + QLatin1Char(':') + messageClassForLevel(message.level);
    if (!message.queueLabel.isNull())
        line += QLatin1Char(':') + message.queueLabel;
    line += QLatin1Char(':') + message.threadId + QLatin1Char(']');
    if (loggerType_ == 2) {
        const QVariantMap perf = perfArgsFromMessage(text);
        text = perf.value(QStringLiteral("tvnActualLogMsg")).toString();
        line += fnd::format(u"[%@:%@:%lld]", perf.value(QStringLiteral("tvnPerfEventName")).toString(),
                            perf.value(QStringLiteral("tvnPerfEventType")).toString(),
                            perf.value(QStringLiteral("tvnPerfEventContext")).toLongLong());
    }
    line += applicationStateLetter(message.applicationState) + QLatin1Char(':');
    line += nameOrNull(message.hasFunction, message.function) + QLatin1Char(':');
    line += QLatin1Char(' ') + text;
    return line;
}
