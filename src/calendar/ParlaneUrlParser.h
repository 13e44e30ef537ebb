// Finds the online-meeting service's meeting in an invitation text: a join link on the service's
// join domain ("https://<host>.<join domain>/.../join/<nine digits>") or a written meeting id ("PLN"
// or "P2N", then nine digits in groups of three). A join link anywhere in the text wins over a
// written id. The join domain is the setting "OnlineMeetingJoinDomain" (none by default: only written
// ids are found). The calendar model reads an event's meeting key with it; the meeting screens use
// the join URL.
#pragma once

#include <QtCore/QString>
#include <optional>

class ParlaneUrlParser {
public:
    ParlaneUrlParser() = default;
    // A parser for a known meeting id (not checked).
    explicit ParlaneUrlParser(const QString& meetingId);

    // The parser holding what the text names, or nothing when it names no meeting.
    static std::optional<ParlaneUrlParser> parseMeetingHtmlBody(const QString& text);

    // "kvl-p2n-2://EPLaunch?MeetingID=<id>", or null.
    QString joinUrlString() const { return joinUrlString_; }
    // The nine digits without separators, or null.
    QString meetingId() const { return meetingId_; }

    static QString joinDomain();
    static void setJoinDomain(const QString& domain);

private:
    void parse(const QString& text);

    QString joinUrlString_;
    QString meetingId_;
};
