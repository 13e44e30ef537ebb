// What the event details screen's meeting row needs, without the screen: from the parsers of one
// event it keeps the join link, the dial-in numbers and the conference code, looks up what the
// invitation only points at (the meeting behind a personal-room link, the dial-in numbers of a
// meeting id) and builds the URLs that the Join and Dial-in buttons open.
//
// A lookup sends an id taken from someone else's invitation to the meeting service, so it is made
// only when the consent says so: the setting "OnlineMeetingLookups" ("always" or "never"; anything
// else, or nothing, asks the consent object once, which asks the user; without one no lookup is
// made). The answer holds for the rest of this object's life. A lookup with the stored token
// of the account's management user goes to the service's API; without a token to its tokenless
// endpoints.
//
// URLs are built only from checked parts: the meeting app's URL from a nine-digit id, a WebEx link
// only over https on its meeting domain, a dial URL only of "tel://" and dialable characters
// (digits, "+", ",", "*", "#"). Everything runs on the main thread; changes are told to `onChange`.
#pragma once

#include "calendar/MeetingUrlParser.h"
#include "meetings/MeetingParserOperation.h"
#include "meetings/parsers/GenericPhoneNumberParser.h"
#include "meetings/service/TovrinParlaneRestApiController.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

// The user's answer to whether the invitation's ids may be sent to the service: `answer` is called
// once, on the main thread, now or later (never when the asker is gone).
class MeetingLookupConsent {
public:
    virtual ~MeetingLookupConsent() = default;
    virtual void askForMeetingLookup(std::function<void(bool allowed)> answer) = 0;
};

class EventMeetingJoin : public MeetingParserOperationCompletionDelegate,
                         public ParlaneResponseDelegate,
                         public std::enable_shared_from_this<EventMeetingJoin> {
public:
    struct Options {
        // The management user whose stored token the lookups use.
        QString zulUserName;
        bool hasTelephony = true;
        std::shared_ptr<MeetingLookupConsent> consent;
        TovrinParlaneRestApiController::NetworkActivity networkActivity;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this;
            list(u"consent", consent);
            list(u"networkActivity", networkActivity);
            // Not hooks: `zulUserName`, `hasTelephony` (values).
        }
    };

    static std::shared_ptr<EventMeetingJoin> create(Options options);

    // The parse of the event (from MeetingParserOperation).
    void
    didCompleteParseWithMeetingParser(const std::shared_ptr<MeetingUrlParser>& meetingParser,
                                      const std::shared_ptr<GenericPhoneNumberParser>& phoneParser) override;

    const std::shared_ptr<MeetingUrlParser>& meetingUrlParser() const { return meetingUrlParser_; }
    const std::shared_ptr<GenericPhoneNumberParser>& phoneNumberParser() const { return phoneNumberParser_; }
    const QString& meetingConferenceCode() const { return meetingConferenceCode_; }

    // The URL the Join button opens, built from checked parts; nothing when there is none.
    std::optional<fnd::Url> joinUrl() const;
    bool canJoin() const { return joinUrl().has_value(); }
    // The dial URL of the one number when there is exactly one.
    std::optional<fnd::Url> singleDialUrl() const;
    bool canDialIn() const;
    // The dial URL of a number of the parser, checked.
    static std::optional<fnd::Url> checkedDialUrl(const GenericPhoneNumber& number);
    // The meeting app's URL for a meeting id of nine digits; nothing for any other id.
    static std::optional<fnd::Url> checkedMeetingAppUrl(const QString& meetingId);

    // Hand the join URL, or the one number's dial URL, to the application that opens it
    // (fnd::UrlOpener); false when there is none or nothing can open it (the screen then tells the
    // user).
    bool join() const;
    bool dialSingleNumber() const;

    // Stops the lookup under way, or the one waiting for the user's answer (no answer follows).
    void cancelLookup();
    bool isLookingUp() const { return handle_ != nullptr; }
    // Told after every change of the parsers, the code or a lookup's outcome.
    std::function<void()> onChange;

    void didReceiveMeetingIdFromProfileIdResponseWithResponse(
        const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdResponse>& response,
        const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdRequest>& request) override;
    void
    didReceiveGetMeetingV2Response(const std::shared_ptr<TovrinPLNGetMeetings_v2_Response>& response,
                                   const std::shared_ptr<TovrinPLNGetMeetings_v2_Request>& request) override;

    explicit EventMeetingJoin(Options options);

private:
    // Runs the lookup when the setting or the user allows it (asking first when needed; of the
    // lookups asked for while the question is open, the last runs).
    void withConsent(const char16_t* refusedLog, std::function<void()> lookup);
    void requestMeetingIdForProfile(const QString& profileId);
    void requestDialInInformationForMeetingId(const QString& meetingId);
    void lookUpDialInInformationForMeetingId(const QString& meetingId);
    void changed() const;

    Options options_;
    std::shared_ptr<MeetingUrlParser> meetingUrlParser_;
    std::shared_ptr<GenericPhoneNumberParser> phoneNumberParser_;
    QString meetingConferenceCode_;
    std::shared_ptr<TovrinParlaneRestApiController> restApiController_;
    std::shared_ptr<AsyncOperationHandle> handle_;
    std::optional<bool> consentAnswer_;
    bool askingConsent_ = false;
    std::function<void()> pendingLookup_;
};
