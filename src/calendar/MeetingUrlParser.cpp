/*
 * Provides the text scanning and host check that join-link parsers share: from a position inside a
 * link, one function walks back to its scheme and another forward to its end, both bounded by the
 * maximum link length.
 */
#include "calendar/MeetingUrlParser.h"

#include <algorithm>

bool MeetingUrlParser::hostIsWithinDomain(const QString& host, const QString& domain) {
    if (domain.isEmpty() || host.isEmpty())
        return false;
    if (host.compare(domain, Qt::CaseInsensitive) == 0)
        return true;
    // The dot must stand right before the domain: with domain "meet.test", "eu.meet.test" has it
    // at index 2 and passes, while "xymeet.test" has a "y" there and fails. The size test keeps
    // the index valid and refuses a bare ".meet.test".
    return host.size() > domain.size() + 1 && host.at(host.size() - domain.size() - 1) == u'.' &&
           host.endsWith(domain, Qt::CaseInsensitive);
}

namespace {
bool endsLinkRun(QChar c, QStringView stops) {
    return c.isSpace() || stops.contains(c);
}
} // namespace

qsizetype MeetingUrlParser::linkStartBefore(const QString& text, qsizetype at, QStringView stops,
                                            bool allowHttp, qsizetype notBefore) {
    qsizetype runStart = at;
    // The tightest bound wins: with `at` 5000 and `notBefore` 4000 the walk stops at 4000, not at
    // 5000 - 2048 = 2952.
    const qsizetype lowest = std::max<qsizetype>({0, notBefore, at - kMaximumLinkLength});
    while (runStart > lowest && !endsLinkRun(text.at(runStart - 1), stops))
        --runStart;
    const QStringView run = QStringView(text).mid(runStart, at - runStart);
    qsizetype start = run.lastIndexOf(u"https://", -1, Qt::CaseInsensitive);
    // Taking the larger index picks the scheme nearest to `at`, and a missing one, -1, loses by
    // itself.
    if (allowHttp)
        start = std::max(start, run.lastIndexOf(u"http://", -1, Qt::CaseInsensitive));
    return start < 0 ? -1 : runStart + start;
}

// The result is one past the last character of the link. When `from` is at or beyond the end of
// the text, it comes back unchanged.
qsizetype MeetingUrlParser::linkEndFrom(const QString& text, qsizetype from, QStringView stops) {
    const qsizetype highest = std::min<qsizetype>(text.size(), from + kMaximumLinkLength);
    qsizetype end = from;
    while (end < highest && !endsLinkRun(text.at(end), stops))
        ++end;
    return end;
}
