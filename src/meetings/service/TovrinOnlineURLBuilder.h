// The URLs of the online-meeting service's JSON REST interface and OAuth pages.
//
// Three hosts, all over HTTPS on the default port, each a setting (user defaults, none by default:
// without a host no URL is built and nothing is sent):
//   "OnlineMeetingApiHost"        the REST paths "/P2N/rest" and "/P2N/rest/v2", and the OAuth pages
//   "OnlineMeetingGlobalApiHost"  the dial-in lookup without a token, "/rest/2/meetings/<id>"
//   "OnlineMeetingProfileHost"    the personal-room lookup, "/api/profiles/<profile id>"
// A host setting is taken only when it is a plain DNS name (letters, digits, "-" and "."), so that a
// setting cannot add a port, user, path or query to the URLs.
//
// Every id that enters a path is percent-encoded as one path segment: everything but letters, digits,
// "-", "_", "~" and "." escaped, and a segment of dots only escaped whole, so that no "/", "?", "#" or
// ".." in an id can change the request. A profile id must in addition consist of letters, digits,
// ".", "_" and "-" only.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <optional>

class TovrinOnlineURLBuilder {
public:
    static QString apiHost();
    static QString globalApiHost();
    static QString profileHost();
    static void setApiHost(const QString& host);
    static void setGlobalApiHost(const QString& host);
    static void setProfileHost(const QString& host);
    // A host setting that may be used: a DNS name of letters, digits, "-" and "." (no empty label).
    static bool isUsableHost(const QString& host);

    // "https://<API host>/P2N/rest" joined with `path`, with `queryString` when not null.
    static std::optional<fnd::Url> urlForTovrinOnlineCommandWithPath(const QString& path,
                                                                     const QString& queryString);
    static std::optional<fnd::Url> urlForTovrinOnlineV2CommandWithPath(const QString& path,
                                                                       const QString& queryString);
    // "/meetings", then the id as one more segment when it is not empty.
    static std::optional<fnd::Url> urlForCRUDMeetingWithMeetingId(const QString& meetingId,
                                                                  const QString& queryString);
    static std::optional<fnd::Url> urlForCreateMeeting();
    static std::optional<fnd::Url> urlForDeleteMeetingWithMeetingId(const QString& meetingId);
    static std::optional<fnd::Url> urlForUpdateMeetingWithMeetingId(const QString& meetingId);
    static std::optional<fnd::Url> urlForGetMeetingWithMeetingId(const QString& meetingId);
    // The list query: "scheduled=true&startDate=<start>" with a start (an end is then not sent),
    // "scheduled=true&endDate=<end>" with only an end, else "scheduled=true".
    static std::optional<fnd::Url>
    urlForGetScheduledMeetingsWithStartDate(const std::optional<fnd::Date>& start,
                                            const std::optional<fnd::Date>& end);
    static QString scheduledMeetingsQuery(const std::optional<fnd::Date>& start,
                                          const std::optional<fnd::Date>& end);
    static std::optional<fnd::Url> urlForGetMeeting_v2_WithMeetingId(const QString& meetingId);
    // "https://<global API host>/rest/2/meetings/<id>".
    static std::optional<fnd::Url> urlForGlobalMeetingWithMeetingId(const QString& meetingId);
    // "https://<profile host>/api/profiles/<profile id>"; nothing for an id with other characters
    // than letters, digits, ".", "_" and "-" (the empty id gives "/api/profiles/").
    static std::optional<fnd::Url> urlForProfileId(const QString& profileId);
    static bool isAcceptableProfileId(const QString& profileId);

    // The text as one path segment (see above).
    static QString pathSegment(const QString& text);

private:
    static std::optional<fnd::Url> httpsUrl(const QString& host, const QString& percentEncodedPath,
                                            const QString& queryString);
};
