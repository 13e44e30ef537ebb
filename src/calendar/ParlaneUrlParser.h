// Finds the online-meeting service's meeting in an invitation text: a join link on the service's
// join domain ("https://<host>/.../join/<nine digits>", the host being the join domain or a name
// within it) or a written meeting id ("PLN" or "P2N", then nine digits, grouped in threes or not,
// followed by white space or the end of the text). A join link anywhere in the text wins over a
// written id. The join domain is the setting "OnlineMeetingJoinDomain" (none by default: only
// written ids are found). The calendar model reads an event's meeting key with it; the meeting screens
// use the join URL. Searches are bounded (MeetingUrlParser).
#pragma once

#include "calendar/MeetingUrlParser.h"
#include "platform/foundation/RegularExpression.h"

#include <QtCore/QString>
#include <optional>

class ParlaneUrlParser : public MeetingUrlParser {
public:
    ParlaneUrlParser() = default;
    // A parser for a known meeting id (not checked).
    explicit ParlaneUrlParser(const QString& meetingId);

    // The parser holding what the text names, or nothing when it names no meeting.
    static std::optional<ParlaneUrlParser> meetingInText(const QString& text);

    void parseMeetingHtmlBody(const QString& text) override;
    // "kvl-p2n-2://EPLaunch?MeetingID=<id>", or null.
    QString joinUrlString() const override { return joinUrlString_; }
    // The nine digits without separators, or nothing.
    std::optional<QString> meetingId() const override;
    // The id as a text, null when none was found.
    QString meetingIdText() const { return meetingId_; }

    // "P(?:L|2)N", separators, three groups of three digits, then white space or the end.
    static const fnd::RegularExpression& writtenMeetingIdPattern();

    static QString joinDomain();
    static void setJoinDomain(const QString& domain);

private:
    QString joinUrlString_;
    QString meetingId_;
};
