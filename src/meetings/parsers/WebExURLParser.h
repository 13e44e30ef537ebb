// Finds a WebEx meeting link ("https://...<WebEx domain>/...") in an invitation text and gives it
// unchanged as the URL to open. Only a link whose host is the WebEx domain or a name within it is
// taken. The domain is the setting "OnlineMeetingWebExDomain" ("webex.com" when unset).
#pragma once

#include "calendar/MeetingUrlParser.h"

#include <QtCore/QString>

class WebExURLParser : public MeetingUrlParser {
public:
    void parseMeetingHtmlBody(const QString& text) override;
    QString joinUrlString() const override { return joinUrlString_; }

    static QString meetingDomain();
    static void setMeetingDomain(const QString& domain);

private:
    QString joinUrlString_;
};
