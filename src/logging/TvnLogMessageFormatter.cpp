#include "logging/TvnLogMessageFormatter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"

#include <mutex>

namespace {

const QString kPerfMarker = QStringLiteral("tvnPerfArgs:");

QString csvField(const QString& value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    return quotedCsvField(value);
}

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

QString TvnLogMessageFormatter::fileMessageFromMessage(const logfw::LogMessage& message) const {
    QString text = message.text;
    QString line;
    line.reserve(text.size() + 200);
    line += QStringLiteral("\" ") + formattedStringFromDate(message.timestamp) + QStringLiteral(" \"");
    line += QLatin1Char(',') + csvField(message.tag);
    line += QLatin1Char(',') +
            csvField(fnd::format(u"%@ (%d)", messageClassForLevel(message.level), message.level));
    line += QLatin1Char(',') + csvField(nameOrNull(message.hasFunction, message.function));
    if (loggerType_ == 2) {
        const QVariantMap perf = perfArgsFromMessage(text);
        text = perf.value(QStringLiteral("tvnActualLogMsg")).toString();
        line += QLatin1Char(',') + csvField(perf.value(QStringLiteral("tvnPerfEventName")).toString());
        line += QLatin1Char(',') + csvField(perf.value(QStringLiteral("tvnPerfEventType")).toString());
        line += QLatin1Char(',') +
                QString::number(perf.value(QStringLiteral("tvnPerfEventContext")).toLongLong());
    }
    line += QLatin1Char(',') + quotedCsvField(text);
    line += QLatin1Char(',') + applicationStateName(message.applicationState);
    line += QLatin1Char(',') + csvField(message.queueLabel);
    line += QLatin1Char(',') + csvField(message.threadId);
    line += QLatin1Char(',') + csvField(appName());
    line += QLatin1Char(',') + csvField(nameOrNull(message.hasFile, message.file));
    line += QLatin1Char(',') + QString::number(static_cast<int>(message.line));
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
