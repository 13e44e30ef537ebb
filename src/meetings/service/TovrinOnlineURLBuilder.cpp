/*
 * Builds the service's request URLs from stored host settings, fixed path prefixes and encoded
 * ids. The methods for single calls put together a path, the two command methods put the REST
 * prefix before it, and httpsUrl checks the host and assembles the result. Hosts are read from the
 * user defaults at each call, so a changed setting takes effect with the next URL. A refused host,
 * path or profile id gives an empty optional instead of a URL.
 */
#include "meetings/service/TovrinOnlineURLBuilder.h"

#include "platform/foundation/UserDefaults.h"
#include "rest/TovrinRestSerializer.h"

using namespace Qt::StringLiterals;

namespace {
const QString kApiHostKey = u"OnlineMeetingApiHost"_s;
const QString kGlobalApiHostKey = u"OnlineMeetingGlobalApiHost"_s;
const QString kProfileHostKey = u"OnlineMeetingProfileHost"_s;

// A setting that is absent gives a null string, which isUsableHost refuses like any empty host.
QString hostSetting(const QString& key) {
    return fnd::UserDefaults::standardUserDefaults().stringForKey(key).value_or(QString());
}

// An empty host removes the key instead of storing an empty text, so "unset" has a single form in
// the defaults.
void setHostSetting(const QString& key, const QString& host) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    if (host.isEmpty())
        defaults.removeObjectForKey(key);
    else
        defaults.setStringForKey(host, key);
}

// The ranges are spelled out because QChar's own letter and digit tests also accept characters
// beyond ASCII, such as "é", which have no place in a plain host name or profile id.
bool isAsciiAlphanumeric(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}
} // namespace

QString TovrinOnlineURLBuilder::apiHost() {
    return hostSetting(kApiHostKey);
}

QString TovrinOnlineURLBuilder::globalApiHost() {
    return hostSetting(kGlobalApiHostKey);
}

QString TovrinOnlineURLBuilder::profileHost() {
    return hostSetting(kProfileHostKey);
}

void TovrinOnlineURLBuilder::setApiHost(const QString& host) {
    setHostSetting(kApiHostKey, host);
}

void TovrinOnlineURLBuilder::setGlobalApiHost(const QString& host) {
    setHostSetting(kGlobalApiHostKey, host);
}

void TovrinOnlineURLBuilder::setProfileHost(const QString& host) {
    setHostSetting(kProfileHostKey, host);
}

// 253 and 63 are the DNS limits for a whole name and for one label. Splitting at the dots makes
// "a..b", ".a" and "a." fail through their empty label, and "a:8443" fails through the colon.
// Underscores are refused here, although profile ids may hold them.
bool TovrinOnlineURLBuilder::isUsableHost(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QStringView label : QStringView(host).split(u'.')) {
        if (label.isEmpty() || label.size() > 63)
            return false;
        for (const QChar c : label) {
            if (!isAsciiAlphanumeric(c) && c != u'-')
                return false;
        }
    }
    return true;
}

QString TovrinOnlineURLBuilder::pathSegment(const QString& text) {
    static const fnd::UrlCharacterSet allowed = fnd::UrlCharacterSet::alphanumerics().adding(u"-_~.");
    QString segment = fnd::percentEncode(text, allowed);
    // Dots are in the allowed set, so "." and ".." pass the encoding unchanged and would be read
    // as steps in the path. A text of dots only is therefore escaped by hand, ".." to "%2E%2E",
    // while "1.2" stays as it is.
    if (!segment.isEmpty() && segment.count(u'.') == segment.size())
        segment.replace(u"."_s, u"%2E"_s);
    return segment;
}

// A test of characters only: the empty id passes, and so does "..", which pathSegment then makes
// harmless to the path.
bool TovrinOnlineURLBuilder::isAcceptableProfileId(const QString& profileId) {
    for (const QChar c : profileId) {
        if (!isAsciiAlphanumeric(c) && c != u'.' && c != u'_' && c != u'-')
            return false;
    }
    return true;
}

// The path must already be encoded, with each id passed through pathSegment exactly once; encoding
// it again would turn "%2F" into "%252F". Each part that is refused ends the build, so no
// half-built URL gets out.
std::optional<fnd::Url> TovrinOnlineURLBuilder::httpsUrl(const QString& host,
                                                         const QString& percentEncodedPath,
                                                         const QString& queryString) {
    if (!isUsableHost(host))
        return std::nullopt;
    fnd::UrlComponents components;
    if (!components.setScheme(u"https"_s))
        return std::nullopt;
    components.setHost(host);
    if (!components.setPercentEncodedPath(percentEncodedPath))
        return std::nullopt;
    // Null and empty differ here: only a null query is skipped, while an empty one is still handed
    // to the components.
    if (!queryString.isNull())
        components.setQuery(queryString);
    return components.url();
}

// The leading slash is optional: "meetings" and "/meetings" both give "/P2N/rest/meetings", and an
// empty path gives the bare prefix. The path is not encoded here, so ids in it must be encoded by
// the caller.
std::optional<fnd::Url>
TovrinOnlineURLBuilder::urlForTovrinOnlineCommandWithPath(const QString& path, const QString& queryString) {
    QString joined = u"/P2N/rest"_s;
    if (!path.isEmpty())
        joined += path.startsWith(u'/') ? path : u"/"_s + path;
    return httpsUrl(apiHost(), joined, queryString);
}

// Joins by the same rule as the method above, below the "v2" prefix and on the same API host.
std::optional<fnd::Url>
TovrinOnlineURLBuilder::urlForTovrinOnlineV2CommandWithPath(const QString& path, const QString& queryString) {
    QString joined = u"/P2N/rest/v2"_s;
    if (!path.isEmpty())
        joined += path.startsWith(u'/') ? path : u"/"_s + path;
    return httpsUrl(apiHost(), joined, queryString);
}

// With the id "a/b" the path ends in "/meetings/a%2Fb", still one segment. Without an id it
// addresses the meetings as a whole, which creating and listing use.
std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForCRUDMeetingWithMeetingId(const QString& meetingId,
                                                                               const QString& queryString) {
    QString path = u"/meetings"_s;
    if (!meetingId.isEmpty())
        path += u"/"_s + pathSegment(meetingId);
    return urlForTovrinOnlineCommandWithPath(path, queryString);
}

// Both arguments are null strings: no id segment and no query.
std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForCreateMeeting() {
    return urlForCRUDMeetingWithMeetingId({}, {});
}

// Delete, update and get share one URL for the same id, so the URL alone does not tell them apart;
// the HTTP method has to.
std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForDeleteMeetingWithMeetingId(const QString& meetingId) {
    return urlForCRUDMeetingWithMeetingId(meetingId, {});
}

std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForUpdateMeetingWithMeetingId(const QString& meetingId) {
    return urlForCRUDMeetingWithMeetingId(meetingId, {});
}

std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForGetMeetingWithMeetingId(const QString& meetingId) {
    return urlForCRUDMeetingWithMeetingId(meetingId, {});
}

QString TovrinOnlineURLBuilder::scheduledMeetingsQuery(const std::optional<fnd::Date>& start,
                                                       const std::optional<fnd::Date>& end) {
    // The start is tested first, which is why it wins when both dates are given.
    if (start)
        return u"scheduled=true&startDate="_s + TovrinRestSerializer::serializeDate(start);
    if (end)
        return u"scheduled=true&endDate="_s + TovrinRestSerializer::serializeDate(end);
    return u"scheduled=true"_s;
}

std::optional<fnd::Url>
TovrinOnlineURLBuilder::urlForGetScheduledMeetingsWithStartDate(const std::optional<fnd::Date>& start,
                                                                const std::optional<fnd::Date>& end) {
    return urlForCRUDMeetingWithMeetingId({}, scheduledMeetingsQuery(start, end));
}

// Follows the path rule of urlForCRUDMeetingWithMeetingId, but under the v2 prefix and never with
// a query.
std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForGetMeeting_v2_WithMeetingId(const QString& meetingId) {
    QString path = u"/meetings"_s;
    if (!meetingId.isEmpty())
        path += u"/"_s + pathSegment(meetingId);
    return urlForTovrinOnlineV2CommandWithPath(path, {});
}

// The id segment is not optional here: an empty id leaves a path that ends in "/meetings/". The
// host is the global setting, so this can work while the API host is unset, and the other way
// round.
std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForGlobalMeetingWithMeetingId(const QString& meetingId) {
    return httpsUrl(globalApiHost(), u"/rest/2/meetings/"_s + pathSegment(meetingId), {});
}

std::optional<fnd::Url> TovrinOnlineURLBuilder::urlForProfileId(const QString& profileId) {
    // Refusing comes before encoding, so an id with a space or a slash gives no URL at all rather
    // than an escaped one.
    if (!isAcceptableProfileId(profileId))
        return std::nullopt;
    return httpsUrl(profileHost(), u"/api/profiles/"_s + pathSegment(profileId), {});
}
