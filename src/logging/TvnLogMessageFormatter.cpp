#include "logging/TvnLogMessageFormatter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"

#include <charconv>
#include <cstdint>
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

QString TvnLogMessageFormatter::formattedStringFromDate(const fnd::Date& date) {
    // Lines come many to a second: the text of the second (and its zone offset, which changes only
    // on a whole second) is made once and the milliseconds are put in by hand.
    struct SecondText {
        std::int64_t second = std::numeric_limits<std::int64_t>::min();
        QString before; // up to and including the '.' before the milliseconds
        QString after;  // the zone after them
        bool usable = false;
    };
    thread_local SecondText cache;
    const std::int64_t ms = date.msecsSinceEpoch();
    const std::int64_t second = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const int millis = static_cast<int>(ms - second * 1000);
    if (cache.second != second) {
        const QString whole = formattedStringFromDateUncached(fnd::Date::fromMSecsSinceEpoch(second * 1000));
        const qsizetype dot = whole.indexOf(QLatin1Char('.'));
        cache.second = second;
        cache.usable = dot > 0 && whole.size() >= dot + 4 && whole.mid(dot + 1, 3) == QLatin1String("000");
        cache.before = cache.usable ? whole.left(dot + 1) : QString();
        cache.after = cache.usable ? whole.mid(dot + 4) : QString();
    }
    if (!cache.usable)
        return formattedStringFromDateUncached(date);
    QString text;
    text.reserve(cache.before.size() + 3 + cache.after.size());
    text += cache.before;
    text += QLatin1Char(static_cast<char>('0' + millis / 100));
    text += QLatin1Char(static_cast<char>('0' + millis / 10 % 10));
    text += QLatin1Char(static_cast<char>('0' + millis % 10));
    text += cache.after;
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
// The line is built in one buffer: every field is appended in place, quoted only when it must be.
bool needsCsvQuotes(QStringView value) {
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == ',' || u == '"' || u == '\n' || u == '\r')
            return true;
    }
    return false;
}

void appendQuotedCsv(QString& line, QStringView value) {
    line += QLatin1Char('"');
    qsizetype from = 0;
    for (qsizetype quote = value.indexOf(QLatin1Char('"')); quote >= 0;
         quote = value.indexOf(QLatin1Char('"'), from)) {
        line += value.mid(from, quote + 1 - from);
        line += QLatin1Char('"');
        from = quote + 1;
    }
    line += value.mid(from);
    line += QLatin1Char('"');
}

void appendCsv(QString& line, QStringView value) {
    if (needsCsvQuotes(value))
        appendQuotedCsv(line, value);
    else
        line += value;
}

// A file or function name as the caller passed it (UTF-8), "(null)" when none was given.
void appendCsvName(QString& line, bool present, const QByteArray& utf8) {
    if (!present) {
        line += QLatin1String("(null)");
        return;
    }
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '"' || c == '\n' || c == '\r') {
            appendCsv(line, QString::fromUtf8(utf8));
            return;
        }
    }
    line += QLatin1String(utf8);
}

void appendNumber(QString& line, qint64 value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    line += QLatin1String(digits, static_cast<qsizetype>(end - digits));
}
} // namespace

QString TvnLogMessageFormatter::fileMessageFromMessage(const logfw::LogMessage& message) const {
    QString line;
    line.reserve(message.text.size() + message.tag.size() + message.queueLabel.size() + message.file.size() +
                 message.function.size() + 120);
    line += QLatin1String("\" ");
    line += formattedStringFromDate(message.timestamp);
    line += QLatin1String(" \",");
    appendCsv(line, message.tag);
    line += QLatin1Char(',');
    // "<class> (<level>)": neither part holds a character that needs quotes.
    line += messageClassForLevel(message.level);
    line += QLatin1String(" (");
    appendNumber(line, message.level);
    line += QLatin1String("),");
    appendCsvName(line, message.hasFunction, message.function);
    line += QLatin1Char(',');
    if (loggerType_ == 2) {
        const QVariantMap perf = perfArgsFromMessage(message.text);
        appendCsv(line, perf.value(QStringLiteral("tvnPerfEventName")).toString());
        line += QLatin1Char(',');
        appendCsv(line, perf.value(QStringLiteral("tvnPerfEventType")).toString());
        line += QLatin1Char(',');
        appendNumber(line, perf.value(QStringLiteral("tvnPerfEventContext")).toLongLong());
        line += QLatin1Char(',');
        appendQuotedCsv(line, perf.value(QStringLiteral("tvnActualLogMsg")).toString());
    } else {
        appendQuotedCsv(line, message.text);
    }
    line += QLatin1Char(',');
    line += applicationStateName(message.applicationState);
    line += QLatin1Char(',');
    appendCsv(line, message.queueLabel);
    line += QLatin1Char(',');
    appendCsv(line, message.threadId);
    line += QLatin1Char(',');
    appendCsv(line, appName());
    line += QLatin1Char(',');
    appendCsvName(line, message.hasFile, message.file);
    line += QLatin1Char(',');
    appendNumber(line, static_cast<int>(message.line));
    return line;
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
