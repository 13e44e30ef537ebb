/*
 * Reads a cookie's date by cutting the text at delimiters and giving each token to the first field
 * still empty that accepts it, tried as time, day, month, year. Tokens that fit nothing, such as a
 * weekday or "GMT", are dropped. The collected numbers are then checked and turned into a UTC
 * date, or into nothing.
 */
#include "platform/net/HttpDate.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>
#include <array>

namespace net {

namespace {
bool isDelimiter(QChar c) {
    const char16_t u = c.unicode();
    // The colon (0x3A) is left out, so "10:18:14" stays one token, while the hyphen splits
    // "09-Jun-21" into three.
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

// Leading digits (between min and max of them), or -1.
int leadingNumber(const QString& token, int minDigits, int maxDigits, qsizetype* used = nullptr) {
    qsizetype n = 0;
    while (n < token.size() && token.at(n).isDigit() && token.at(n).unicode() < 128)
        ++n;
    // The whole run of digits is counted, so "2021" is refused as a day of at most two digits and
    // stays free for the year. Text after the digits is ignored.
    if (n < minDigits || n > maxDigits)
        return -1;
    if (used)
        *used = n;
    return token.left(n).toInt();
}
} // namespace

std::optional<fnd::Date> parseCookieDate(const QString& text) {
    static const std::array<const char16_t*, 12> months{u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                        u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    QStringList tokens;
    QString current;
    for (const QChar c : text) {
        if (isDelimiter(c)) {
            if (!current.isEmpty())
                tokens.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        tokens.append(current);

    int hour = -1, minute = -1, second = -1, day = -1, month = -1, year = -1;
    for (const QString& token : tokens) {
        if (hour < 0) {
            const QStringList hms = token.split(u':');
            if (hms.size() == 3) {
                const int h = leadingNumber(hms[0], 1, 2), m = leadingNumber(hms[1], 1, 2),
                          s = leadingNumber(hms[2], 1, 2);
                if (h >= 0 && m >= 0 && s >= 0) {
                    hour = h, minute = m, second = s;
                    continue;
                }
            }
        }
        // The day is tried before the year: in "09 Jun 21" the 09 becomes the day and 21 the year.
        if (day < 0) {
            const int d = leadingNumber(token, 1, 2);
            if (d >= 0) {
                day = d;
                continue;
            }
        }
        if (month < 0 && token.size() >= 3) {
            const QString prefix = token.left(3).toLower();
            for (int i = 0; i < 12; ++i) {
                if (prefix == QStringView(months[static_cast<size_t>(i)])) {
                    month = i + 1;
                    break;
                }
            }
            if (month > 0)
                continue;
        }
        if (year < 0) {
            const int y = leadingNumber(token, 2, 4);
            if (y >= 0) {
                year = y;
                continue;
            }
        }
    }
    // Two-digit years: 94 becomes 1994, 21 becomes 2021.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    // Minute and second are set only together with the hour, so testing the hour for -1 covers all
    // three.
    if (day < 1 || day > 31 || month < 1 || year < 1601 || hour < 0 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    // Catches days the month lacks, such as 31 February.
    if (!date.isValid())
        return std::nullopt;
    return fnd::Date::fromQDateTime(QDateTime(date, QTime(hour, minute, second), Qt::UTC));
}

} // namespace net
