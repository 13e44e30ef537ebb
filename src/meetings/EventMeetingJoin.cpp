#include "meetings/EventMeetingJoin.h"

#include "calendar/ParlaneUrlParser.h"
#include "logging/TvnLog.h"
#include "management/credentials/SecureCredentialManager.h"
#include "meetings/parsers/ParlaneMeUrlParser.h"
#include "meetings/parsers/WebExURLParser.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLookupSettingKey = u"OnlineMeetingLookups"_s;

bool isDigitsOnly(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool isDialable(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u',' || c == u'*' || c == u'#'))
            return false;
    }
    return true;
}

void logLookupFailure(const char16_t* what, const fnd::Error& error) {
    // Domain and code only: the reply's contents and the request's URL stay out of the log.
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld", QString::fromUtf16(what), error.domain(),
            static_cast<long>(error.code()));
}
} // namespace

std::shared_ptr<EventMeetingJoin> EventMeetingJoin::create(Options options) {
    return std::make_shared<EventMeetingJoin>(std::move(options));
}

EventMeetingJoin::EventMeetingJoin(Options options)
    : options_(std::move(options)) {}

void EventMeetingJoin::changed() const {
    if (onChange)
        onChange();
}

void EventMeetingJoin::withConsent(const char16_t* refusedLog, std::function<void()> lookup) {
    const QString policy =
        fnd::UserDefaults::standardUserDefaults().stringForKey(kLookupSettingKey).value_or(QString());
    const auto refused = [refusedLog] { TVN_LOG(TVNLOG_INFO, u"%@", QString::fromUtf16(refusedLog)); };
    if (policy == u"always") {
        lookup();
        return;
    }
    if (policy == u"never") {
        refused();
        return;
    }
    if (consentAnswer_) {
        *consentAnswer_ ? lookup() : refused();
        return;
    }
    if (!options_.consent) {
        refused();
        return;
    }
    pendingLookup_ = std::move(lookup);
    if (askingConsent_)
        return;
    askingConsent_ = true;
    std::weak_ptr<EventMeetingJoin> weak = weak_from_this();
    options_.consent->askForMeetingLookup([weak, refused](bool allowed) {
        const auto self = weak.lock();
        if (!self || !self->askingConsent_)
            return;
        self->askingConsent_ = false;
        self->consentAnswer_ = allowed;
        const auto run = std::exchange(self->pendingLookup_, {});
        if (!allowed)
            refused();
        else if (run)
            run();
    });
}

void EventMeetingJoin::didCompleteParseWithMeetingParser(
    const std::shared_ptr<MeetingUrlParser>& meetingParser,
    const std::shared_ptr<GenericPhoneNumberParser>& phoneParser) {
    if (auto* room = dynamic_cast<ParlaneMeUrlParser*>(meetingParser.get())) {
        requestMeetingIdForProfile(room->profileId);
    } else {
        meetingUrlParser_ = meetingParser;
        if (meetingParser) {
            if (const std::optional<QString> id = meetingParser->meetingId())
                meetingConferenceCode_ = *id;
        }
    }
    phoneNumberParser_ = options_.hasTelephony ? phoneParser : nullptr;
    if (meetingConferenceCode_.isNull() && phoneParser)
        meetingConferenceCode_ = phoneParser->conferenceCode;
    const bool noNumbers = !phoneParser || phoneParser->phoneNumberCount() == 0;
    if (noNumbers && dynamic_cast<ParlaneUrlParser*>(meetingParser.get()) &&
        !meetingConferenceCode_.isEmpty())
        requestDialInInformationForMeetingId(meetingConferenceCode_);
    changed();
}

void EventMeetingJoin::requestMeetingIdForProfile(const QString& profileId) {
    if (profileId.isEmpty()) {
        TVN_LOG(TVNLOG_WARNING, u"Parlaneme lookup requested with empty profileId - aborting lookup");
        return;
    }
    withConsent(u"Personal-room lookup not made: not allowed for invitations", [this, profileId] {
        cancelLookup();
        restApiController_ =
            TovrinParlaneRestApiController::create(QString(), weak_from_this(), options_.networkActivity);
        handle_ = restApiController_->resolveMeetingIdFromProfileIdWithRequest(
            std::make_shared<TovrinPLNResolveMeetingIDUsingProfileIdRequest>(profileId));
    });
}

void EventMeetingJoin::requestDialInInformationForMeetingId(const QString& meetingId) {
    withConsent(u"Dial-in lookup not made: not allowed for invitations",
                [this, meetingId] { lookUpDialInInformationForMeetingId(meetingId); });
}

void EventMeetingJoin::lookUpDialInInformationForMeetingId(const QString& meetingId) {
    fnd::Error error;
    const QString token =
        options_.zulUserName.isEmpty()
            ? QString()
            : SecureCredentialManager::plnOAuthTokenForUsername(options_.zulUserName, &error);
    if (token.isEmpty() && !error.domain().isEmpty() && error.code() != 0)
        TVN_LOG(TVNLOG_WARNING, u"Failed to get PLN OAuthToken with error.domain=%@ and error.code=%ld",
                error.domain(), static_cast<long>(error.code()));
    std::shared_ptr<TovrinPLNGetMeetings_v2_Request> request =
        token.isEmpty() ? std::make_shared<TovrinPLNGetMeetings_v2_Request_UndocumentedEndpoint>(meetingId)
                        : std::make_shared<TovrinPLNGetMeetings_v2_Request>(meetingId);
    cancelLookup();
    restApiController_ =
        TovrinParlaneRestApiController::create(token, weak_from_this(), options_.networkActivity);
    handle_ = restApiController_->getMeetingsV2WithRequest(request);
}

void EventMeetingJoin::didReceiveMeetingIdFromProfileIdResponseWithResponse(
    const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdResponse>& response,
    const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdRequest>&) {
    if (const auto error = response->error()) {
        logLookupFailure(u"Parlaneme meeting ID lookup failed", *error);
        return;
    }
    const QString meetingId = response->meetingId();
    if (meetingId.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Received success callback with no meeting ID");
        return;
    }
    meetingUrlParser_ = std::make_shared<ParlaneUrlParser>(meetingId);
    meetingConferenceCode_ = meetingId;
    if (!phoneNumberParser_)
        requestDialInInformationForMeetingId(meetingId);
    changed();
}

void EventMeetingJoin::didReceiveGetMeetingV2Response(
    const std::shared_ptr<TovrinPLNGetMeetings_v2_Response>& response,
    const std::shared_ptr<TovrinPLNGetMeetings_v2_Request>&) {
    if (const auto error = response->error()) {
        logLookupFailure(u"getMeetingV2 failed", *error);
        return;
    }
    handle_.reset();
    const std::vector<TovrinPLNDialInNumber>& numbers = response->phoneNumbers();
    if (numbers.empty()) {
        TVN_LOG(TVNLOG_WARNING, u"didReceiveGetMeetingV2Response - received zero phone numbers");
        changed();
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"didReceiveGetMeetingV2Response - received %ld phone numbers",
            static_cast<long>(numbers.size()));
    QString text = u"PLN "_s + TovrinRestParser::parseForString(response->meetingId()) + u"\n"_s;
    for (const TovrinPLNDialInNumber& number : numbers)
        text += number.displayNumber + u"\n"_s;
    std::shared_ptr<GenericPhoneNumberParser> parser = GenericPhoneNumberParser::parseTextBody(text);
    phoneNumberParser_ = options_.hasTelephony ? parser : nullptr;
    changed();
}

void EventMeetingJoin::cancelLookup() {
    // A lookup still waiting for the user's answer is dropped too (a later answer runs nothing).
    pendingLookup_ = {};
    askingConsent_ = false;
    if (handle_)
        handle_->cancelOperation();
    handle_.reset();
}

std::optional<fnd::Url> EventMeetingJoin::checkedMeetingAppUrl(const QString& meetingId) {
    if (meetingId.size() != 9 || !isDigitsOnly(meetingId))
        return std::nullopt;
    return fnd::Url::fromString(u"kvl-p2n-2://EPLaunch?MeetingID="_s + meetingId);
}

std::optional<fnd::Url> EventMeetingJoin::joinUrl() const {
    if (auto* meeting = dynamic_cast<ParlaneUrlParser*>(meetingUrlParser_.get()))
        return checkedMeetingAppUrl(meeting->meetingIdText());
    if (auto* webex = dynamic_cast<WebExURLParser*>(meetingUrlParser_.get())) {
        const std::optional<fnd::Url> url = fnd::Url::fromString(webex->joinUrlString());
        if (url && url->scheme().value_or(QString()).compare(u"https"_s, Qt::CaseInsensitive) == 0 &&
            MeetingUrlParser::hostIsWithinDomain(url->host().value_or(QString()),
                                                 WebExURLParser::meetingDomain()))
            return url;
    }
    return std::nullopt;
}

std::optional<fnd::Url> EventMeetingJoin::checkedDialUrl(const GenericPhoneNumber& number) {
    const std::optional<fnd::Url> url = number.dialUrl();
    if (!url)
        return std::nullopt;
    const QString& text = url->absoluteString();
    if (!text.startsWith(u"tel://"_s) || !isDialable(QStringView(text).mid(6)))
        return std::nullopt;
    return url;
}

std::optional<fnd::Url> EventMeetingJoin::singleDialUrl() const {
    if (!phoneNumberParser_)
        return std::nullopt;
    const std::optional<GenericPhoneNumber> single = phoneNumberParser_->singlePhoneNumber();
    return single ? checkedDialUrl(*single) : std::nullopt;
}

bool EventMeetingJoin::canDialIn() const {
    return options_.hasTelephony && phoneNumberParser_ && phoneNumberParser_->phoneNumberCount() > 0;
}

bool EventMeetingJoin::join() const {
    const std::optional<fnd::Url> url = joinUrl();
    return url && fnd::UrlOpener::canOpenUrl(*url) && fnd::UrlOpener::openUrl(*url);
}

bool EventMeetingJoin::dialSingleNumber() const {
    const std::optional<fnd::Url> url = canDialIn() ? singleDialUrl() : std::nullopt;
    return url && fnd::UrlOpener::openUrl(*url);
}
