/*
 * Turns a listed online meeting into the texts the chooser shows and the invitation it writes.
 * Row, key and invitation all read the one response object held in meeting_, which is dereferenced
 * without a test and so must not be null. invite() reads the id once and passes it, with the call
 * info, through the static prompt builders, which use no object state and can be called on their
 * own.
 */
#include "meetings/ExternalMeeting.h"

#include "calendar/ParlaneUrlParser.h"
#include "calendar/StringParlaneHelper.h"
#include "meetings/service/TovrinOnlineURLBuilder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/StringFormat.h"

using namespace Qt::StringLiterals;

QString PLNExternalMeeting::labelDetail() const {
    return StringParlaneHelper::formattedPLNMeetingId(meeting_->meetingid());
}

bool PLNExternalMeeting::matchKey(const QString& key) const {
    // QString's == treats a null and an empty string as equal, so without the null test a null key
    // would match a meeting whose id is empty.
    return !key.isNull() && meeting_->meetingid() == key;
}

QString PLNExternalMeeting::createMeetingUrlPrompt(const QString& meetingId) {
    const QString domain = ParlaneUrlParser::joinDomain();
    // The host is checked before it goes into the link; when it is not usable, the prompt is still
    // built, but with a null string in place of the link.
    const QString link =
        TovrinOnlineURLBuilder::isUsableHost(domain)
            ? u"https://"_s + domain + u"/join/"_s + TovrinOnlineURLBuilder::pathSegment(meetingId)
            : QString();
    return fnd::format(fnd::localized(u"1.  Please join my meeting.\n%@\n"_s), link);
}

QString PLNExternalMeeting::createConferenceCallPrompt(const QVariant& conferenceCallInfo) {
    QString description;
    // Text is taken as it stands, and any other non-null value is written out as JSON. An invalid
    // or null value, or one that cannot be serialized, leaves the description empty while the
    // surrounding prompt stays.
    if (conferenceCallInfo.typeId() == QMetaType::QString) {
        description = conferenceCallInfo.toString();
    } else if (conferenceCallInfo.isValid() && !conferenceCallInfo.isNull()) {
        const auto json = fnd::Json::serialize(conferenceCallInfo);
        description = json ? QString::fromUtf8(*json) : QString();
    }
    return fnd::format(
        fnd::localized(u"2.  Use your microphone and speakers (VoIP) - a headset is recommended. Or, call "
                       u"in using your telephone.\n\n%@\nAudio PIN: Shown after joining the meeting\n"_s),
        description);
}

QString PLNExternalMeeting::createMeetingPrompt(const QString& meetingId) {
    if (meetingId.isNull())
        return u""_s;
    return StringPLN::meetingIdThreeDigitsStringFromPLNString(meetingId);
}

QString PLNExternalMeeting::createParlaneSignature() {
    return fnd::localized(
        u"Parlane\u00AE\nOnline meetings, wherever you are.\n\nNot at your computer? Click the link to "
        u"join this meeting from your iPhone\u00AE, iPad\u00AE, Android\u00AE or Windows Phone\u00AE "
        u"device via the Parlane app."_s);
}

QString PLNExternalMeeting::invite() const {
    const QString id = meeting_->meetingid();
    // The first two prompts already end in a line feed in their untranslated form, so the one
    // added here leaves a blank line after them.
    return fnd::format(u"%@\n%@\n%@\n%@", createMeetingUrlPrompt(id),
                       createConferenceCallPrompt(meeting_->conferenceCallInfo()), createMeetingPrompt(id),
                       createParlaneSignature());
}
