// Finds a link of the online-meeting product's personal-room service ("<name>.<tld>/<profile id>",
// with or without a scheme, the dot optional) in an invitation text and gives its profile id; the
// event details screen then asks the meeting service for the meeting behind the profile. The link
// domain is the setting "OnlineMeetingPersonalRoomDomain" (none by default: nothing is found); a
// name that merely ends in the domain's first label ("xname.tld") is not taken. A link without a
// profile id is passed over for a later one.
#pragma once

#include "calendar/MeetingUrlParser.h"

#include <QtCore/QString>

class ParlaneMeUrlParser : public MeetingUrlParser {
public:
    void parseMeetingHtmlBody(const QString& text) override;
    // The matched link as it stands in the text (without a scheme when it has none), or null.
    QString joinUrlString() const override { return joinUrlString_; }
    // The first path component of the link, or null.
    QString profileId;

    // The first path component that is not "/" of the link ("https://" put in front when it has no
    // scheme of the web); null for no link, no URL or an empty path.
    static QString profileIdFromUrlString(const QString& link);

    static QString linkDomain();
    static void setLinkDomain(const QString& domain);

private:
    QString joinUrlString_;
};
