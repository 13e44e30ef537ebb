// The one client of the online-meeting service's REST interface. Each operation sends one request
// object through the client's own REST engine, with "Authorization: OAuth oauth_token=<token>" when
// the client holds a non-empty token, and returns at once with a cancel handle; the reply object
// reaches the response delegate later on the main thread, together with the request that was sent.
//
// A reply's `error()` tells the outcome: none is success; otherwise a code of kTovrinRestErrorDomain
// or the HTTP layer's own error. The HTTP status is not looked at: the reply reads its error from the
// body (update and delete accept an empty one). A list that fails arrives as a list of one reply
// carrying the error. A delete whose reply has no body at all reports no reply object.
//
// When nothing can be sent (a create or update body that does not serialise, or no URL: the host
// setting is missing or unusable, or an id the URL may not hold) the delegate hears of it before the
// operation returns, with an empty reply carrying the error, and the operation returns no handle.
// A reply that arrives after the client or its delegate is gone is dropped; the token is never
// logged.
#pragma once

#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "meetings/service/TovrinPLNRequests.h"
#include "meetings/service/TovrinPLNResponses.h"
#include "rest/RestAPIEngine.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

// Errors of the client itself:
inline constexpr auto kTovrinOnlineRequestErrorDomain = u"TovrinOnLineRequestError";
inline constexpr qint64 kTovrinOnlineRequestErrorNoURL = 1;
// An update, delete or list answered with a failure status whose body names no error of the service
// (the status under the user-info key "status").
inline constexpr qint64 kTovrinOnlineRequestErrorHttpStatus = 2;

// Every callback is optional (the defaults do nothing).
class ParlaneResponseDelegate {
public:
    virtual ~ParlaneResponseDelegate() = default;
    virtual void didReceiveCreateMeetingResponse(const std::shared_ptr<TovrinPLNCreateMeetingResponse>&,
                                                 const std::shared_ptr<TovrinPLNCreateMeetingRequest>&) {}
    // The reply is null when the service's reply had no body at all.
    virtual void didReceiveDeleteMeetingResponse(const std::shared_ptr<TovrinPLNDeleteMeetingResponse>&,
                                                 const std::shared_ptr<TovrinPLNDeleteMeetingRequest>&) {}
    virtual void didReceiveGetMeetingResponse(const std::shared_ptr<TovrinPLNGetMeetingResponse>&,
                                              const std::shared_ptr<TovrinPLNGetMeetingRequest>&) {}
    virtual void didReceiveGetScheduledMeetingsResponseWithMeetings(
        const std::vector<std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse>>&,
        const std::shared_ptr<TovrinPLNGetMeetingsRequest>&) {}
    virtual void didReceiveMeetingIdFromProfileIdResponseWithResponse(
        const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdResponse>&,
        const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdRequest>&) {}
    virtual void didReceiveUpdateMeetingResponse(const std::shared_ptr<TovrinPLNUpdateMeetingResponse>&,
                                                 const std::shared_ptr<TovrinPLNUpdateMeetingRequest>&) {}
    virtual void didReceiveGetMeetingV2Response(const std::shared_ptr<TovrinPLNGetMeetings_v2_Response>&,
                                                const std::shared_ptr<TovrinPLNGetMeetings_v2_Request>&) {}
};

class TovrinParlaneRestApiController : public TovrinRestEngineAuthorizationDelegate,
                                       public std::enable_shared_from_this<TovrinParlaneRestApiController> {
public:
    // Told true when a request starts and false when its reply has arrived (the application's
    // counted network-activity indicator).
    using NetworkActivity = std::function<void(bool active)>;
    using HandlePtr = std::shared_ptr<AsyncOperationHandle>;

    static std::shared_ptr<TovrinParlaneRestApiController>
    create(const QString& accessToken, std::weak_ptr<ParlaneResponseDelegate> responseDelegate,
           NetworkActivity networkActivity = {});

    QString accessToken() const { return accessToken_; }
    void setAccessToken(const QString& token) { accessToken_ = token; }
    std::shared_ptr<ParlaneResponseDelegate> responseDelegate() const { return responseDelegate_.lock(); }
    void setResponseDelegate(std::weak_ptr<ParlaneResponseDelegate> delegate) {
        responseDelegate_ = std::move(delegate);
    }

    // "OAuth oauth_token=<token>", or empty without a token.
    QString authorizationHeaderValue() const override;
    // The error as the delegate receives it for a request that could not be serialised.
    static fnd::Error processError(const fnd::Error& error);

    HandlePtr createMeeting(const std::shared_ptr<TovrinPLNCreateMeetingRequest>& request);
    HandlePtr updateMeeting(const std::shared_ptr<TovrinPLNUpdateMeetingRequest>& request);
    HandlePtr deleteMeeting(const std::shared_ptr<TovrinPLNDeleteMeetingRequest>& request);
    HandlePtr getMeeting(const std::shared_ptr<TovrinPLNGetMeetingRequest>& request);
    // Keeps the meetings whose type is the request's (every meeting for type 0).
    HandlePtr getMeetings(const std::shared_ptr<TovrinPLNGetMeetingsRequest>& request);
    HandlePtr getMeetingsV2WithRequest(const std::shared_ptr<TovrinPLNGetMeetings_v2_Request>& request);
    HandlePtr resolveMeetingIdFromProfileIdWithRequest(
        const std::shared_ptr<TovrinPLNResolveMeetingIDUsingProfileIdRequest>& request);

    // What the transport's log lines show of a URL: its scheme, host and first path segments, the
    // ids after "meetings" and "profiles" replaced.
    static QString loggedUrlString(const QString& urlString);

private:
    struct Private {};

public:
    TovrinParlaneRestApiController(Private, const QString& accessToken,
                                   std::weak_ptr<ParlaneResponseDelegate> responseDelegate,
                                   NetworkActivity networkActivity);

private:
    // Starts a single-object exchange; `deliver` gets the reply (or null) on the main thread while
    // the client lives.
    template <typename Reply, typename Deliver>
    HandlePtr sendSingle(const QString& method, const QString& urlString,
                         const std::optional<QByteArray>& body, bool checksStatus, Deliver deliver);
    HandlePtr started(const HQHTTPRequestPtr& request);

    QString accessToken_;
    std::weak_ptr<ParlaneResponseDelegate> responseDelegate_;
    NetworkActivity networkActivity_;
    std::unique_ptr<RestAPIEngine> restApiEngine_;
};
