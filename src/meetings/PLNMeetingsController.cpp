/*
 * Runs the meeting requests through one REST client and reports their outcome to a weakly held
 * delegate. A create, update or delete is wrapped in a closure that is kept in a member, sends the
 * request and stores its handle; the response clears the handle and, on an error, passes the same
 * closure to handleResponseError, so a sign-in can repeat the request without reopening the
 * details screen. Listing is repeated through the delegate instead. Except for an empty list,
 * outcomes are reported from a later turn of the main queue, after the client's callback has
 * returned.
 */
#include "meetings/PLNMeetingsController.h"

#include "logging/TvnLog.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Dispatch.h"

using namespace Qt::StringLiterals;

std::shared_ptr<PLNMeetingsController>
PLNMeetingsController::create(const QString& zulUserName,
                              std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
                              std::shared_ptr<PLNMeetingScreens> screens,
                              TovrinParlaneRestApiController::NetworkActivity networkActivity) {
    // The client is made in a second step because weak_from_this() gives a usable pointer only
    // once a shared_ptr owns the controller. A controller constructed directly has no client_, and
    // listMeetings would dereference null.
    auto controller =
        std::make_shared<PLNMeetingsController>(zulUserName, std::move(delegate), std::move(screens));
    // An empty token is passed on as a null one, since listMeetings tests the client's token with
    // isNull() and would take an empty, non-null string for a token.
    const QString token = controller->storedToken();
    controller->client_ = TovrinParlaneRestApiController::create(
        token.isEmpty() ? QString() : token, controller->weak_from_this(), std::move(networkActivity));
    return controller;
}

PLNMeetingsController::PLNMeetingsController(const QString& zulUserName,
                                             std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
                                             std::shared_ptr<PLNMeetingScreens> screens)
    : zulUserName_(zulUserName)
    , delegate_(std::move(delegate))
    , screens_(std::move(screens)) {}

QString PLNMeetingsController::storedToken() const {
    fnd::Error error;
    const QString token = SecureCredentialManager::plnOAuthTokenForUsername(zulUserName_, &error);
    // A missing item is the normal state before the first sign-in and is not logged. Callers can't
    // tell it from a failed read: they test only whether the token is empty.
    if (token.isEmpty() && error.code() != 0 && error.code() != sec::kErrSecItemNotFound)
        TVN_LOG(TVNLOG_ERROR, u"Failed to get PLN OAuth token with error.domain=%@ and error.code=%ld",
                error.domain(), static_cast<long>(error.code()));
    return token;
}

// The queued block holds the controller weakly, so work is dropped if the controller is gone by
// then; the locked pointer keeps it alive while the work runs.
void PLNMeetingsController::later(std::function<void(PLNMeetingsController&)> work) {
    std::weak_ptr<PLNMeetingsController> weak = weak_from_this();
    fnd::DispatchQueue::main()->async([weak, work] {
        if (auto self = weak.lock())
            work(*self);
    });
}

void PLNMeetingsController::authenticate(std::function<void()> redo) {
    std::weak_ptr<PLNMeetingsController> weak = weak_from_this();
    // Both callbacks hold the controller weakly, so a sign-in page that outlives it does nothing.
    screens_->presentSignIn(
        [weak, redo](const std::shared_ptr<TovrinOAuth>& reply) {
            auto self = weak.lock();
            if (!self || !reply)
                return;
            const QString token = reply->accessTokenText();
            if (token.isNull()) {
                TVN_LOG(TVNLOG_ERROR, u"The sign-in gave no access token");
                return;
            }
            fnd::Error error;
            // A failed save is only logged: the token still goes to the client and serves this
            // controller, but a later read of the vault won't find it.
            if (!SecureCredentialManager::setPLNOAuthAccessToken(token, self->zulUserName_, &error))
                TVN_LOG(TVNLOG_ERROR,
                        u"Failed to save PLN OAuth token with error.domain=%@ and error.code=%ld",
                        error.domain(), static_cast<long>(error.code()));
            // The client must have the new token before `redo` runs, because the repeated request
            // goes out through this client.
            self->client_->setAccessToken(token);
            if (redo)
                redo();
        },
        [weak] {
            if (auto self = weak.lock()) {
                if (auto delegate = self->delegate())
                    delegate->externalMeetingAuthenticationCancelled();
            }
        });
}

// Decides whether a sign-in can cure an error. A rejected token starts one even though a token is
// stored. Any other error starts one only if the vault holds no token: a network error gives false
// with a stored token and true without one. On false `redo` is dropped, and the caller reports the
// error.
bool PLNMeetingsController::handleResponseError(const fnd::Error& error, std::function<void()> redo) {
    const QString token = storedToken();
    // The domain is compared as well as the code, because another domain may use the same number
    // for a different error.
    if (error.domain() == QString::fromUtf16(kTovrinRestErrorDomain) &&
        error.code() == TovrinRestErrorInvalidToken) {
        authenticate(std::move(redo));
        return true;
    }
    if (!token.isEmpty())
        return false;
    authenticate(std::move(redo));
    return true;
}

// ---- Listing -------------------------------------------------------------------------------------

void PLNMeetingsController::listMeetings() {
    // A new listing replaces the one under way, so listRequest_ refers to one request at a time.
    if (listRequest_)
        cancelListMeeting();
    // This tests the token the client holds, not the vault, so a token stored elsewhere after
    // create() is not noticed here.
    if (!client_->accessToken().isNull()) {
        listRequest_ = client_->getMeetings(std::make_shared<TovrinPLNGetMeetingsRequest>());
        return;
    }
    std::weak_ptr<ExternalMeetingControllerDelegate> delegate = delegate_;
    // The delegate is asked to retry instead of the list being requested here, so it can prepare
    // for the new result. Only the delegate is captured, and weakly.
    authenticate([delegate] {
        if (auto d = delegate.lock())
            d->retryMeetingList();
    });
}

void PLNMeetingsController::cancelListMeeting() {
    if (!listRequest_)
        return;
    listRequest_->cancelOperation();
    listRequest_.reset();
}

void PLNMeetingsController::didReceiveGetScheduledMeetingsResponseWithMeetings(
    const std::vector<std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse>>& meetings,
    const std::shared_ptr<TovrinPLNGetMeetingsRequest>&) {
    // The handle is dropped first, so a retry does not try to cancel a request that has already
    // been answered.
    listRequest_.reset();
    std::vector<std::shared_ptr<ExternalMeeting>> kept;
    std::optional<fnd::Error> failure;
    for (const auto& meeting : meetings) {
        if (!meeting->meetingIsValidAsFutureMeeting())
            continue;
        // An error counts for the whole listing only on the first entry that passes the filter, as
        // `kept` is no longer empty afterwards. With a past meeting, then a valid one carrying an
        // error, the error is taken; on the next valid entry it would be ignored and the entry
        // listed.
        if (kept.empty() && meeting->error())
            failure = meeting->error();
        kept.push_back(std::make_shared<PLNExternalMeeting>(meeting));
    }
    if (kept.empty()) {
        TVN_LOG(TVNLOG_INFO, u"No PLN meetings were returned (this is not an error)");
        // No entries and no error together mean an empty list. This report is made directly,
        // within the client's callback.
        if (auto d = delegate())
            d->listMeetingDone(std::nullopt, kConferenceTypeOnlineMeeting, std::nullopt);
        return;
    }
    if (failure) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to enumerate meetings with errorDomain=%@, errorCode=%ld",
                failure->domain(), static_cast<long>(failure->code()));
        later([failure](PLNMeetingsController& self) {
            std::weak_ptr<ExternalMeetingControllerDelegate> weakDelegate = self.delegate_;
            const bool signingIn = self.handleResponseError(*failure, [weakDelegate] {
                if (auto d = weakDelegate.lock())
                    d->retryMeetingList();
            });
            // When a sign-in was started the error is withheld, so the user doesn't see it on top
            // of the sign-in page. The listing still ends here for the delegate; a successful
            // sign-in then calls retryMeetingList.
            if (auto d = self.delegate())
                d->listMeetingDone(std::nullopt, kConferenceTypeOnlineMeeting,
                                   signingIn ? std::nullopt : std::optional<fnd::Error>(failure));
        });
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Successfully obtained meeting list with %lu meetings returned",
            static_cast<unsigned long>(kept.size()));
    later([kept](PLNMeetingsController& self) {
        if (auto d = self.delegate())
            d->listMeetingDone(kept, kConferenceTypeOnlineMeeting, std::nullopt);
    });
}

// ---- Creating ------------------------------------------------------------------------------------

void PLNMeetingsController::createMeeting(const QString& subject, const std::optional<fnd::Date>& start,
                                          const std::optional<fnd::Date>& end, bool, bool isRecurring) {
    // createRequest_ is set from the sending to the response, and a create asked for in between is
    // ignored without telling the delegate.
    if (createRequest_)
        return;
    std::weak_ptr<PLNMeetingsController> weak = weak_from_this();
    auto save = [weak, start, end](const PLNMeetingDetails& details) {
        auto self = weak.lock();
        if (!self)
            return;
        // The controller owns this closure, so it must hold the controller weakly; a strong
        // pointer would form a cycle and keep both alive. The details and times are copied in, as
        // the screen has closed by the time a sign-in repeats the request.
        self->createRedo_ = [weak, details, start, end] {
            auto again = weak.lock();
            if (!again)
                return;
            again->createRequest_ =
                again->client_->createMeeting(std::make_shared<TovrinPLNCreateMeetingRequest>(
                    details.subject,
                    details.isRecurring ? PLNRequestMeetingTypeRecurring : PLNRequestMeetingTypeScheduled,
                    PLNConferenceCallTypeHybrid, QString(), details.password, start, end));
        };
        // The first attempt runs through the same closure as a repeat, so the two cannot send
        // different data.
        self->createRedo_();
    };
    // The values are positional: subject, password, recurring, meeting id. A new meeting has no id
    // yet and offers no deletion, so the delete callback is left empty.
    screens_->presentDetails({subject, QString(), isRecurring, QString()}, false, save, {});
}

void PLNMeetingsController::didReceiveCreateMeetingResponse(
    const std::shared_ptr<TovrinPLNCreateMeetingResponse>& response,
    const std::shared_ptr<TovrinPLNCreateMeetingRequest>&) {
    // Cleared before anything else, or createMeeting would go on refusing new requests after a
    // failure.
    createRequest_.reset();
    if (const auto error = response->error()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to create meeting with errorDomain=%@, errorCode=%ld, description=%@",
                error->domain(), static_cast<long>(error->code()), error->description());
        const fnd::Error failure = *error;
        later([failure](PLNMeetingsController& self) {
            // The delegate may hear twice about one save: true when a rejected token starts a
            // sign-in, then the outcome of the repeated request.
            const bool result = self.handleResponseError(failure, self.createRedo_);
            if (auto d = self.delegate())
                d->createMeetingDoneWithResult(result);
        });
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Successfully created PLN meeting");
    later([](PLNMeetingsController& self) {
        if (auto d = self.delegate())
            d->createMeetingDoneWithResult(true);
    });
}

// ---- Editing and deleting ------------------------------------------------------------------------

void PLNMeetingsController::editMeeting(const std::shared_ptr<ExternalMeeting>& entry) {
    if (updateRequest_)
        return;
    PLNMeetingDetails details;
    QVariant conferenceCallInfo;
    std::optional<fnd::Date> start, end;
    // A null entry or one of another kind fails the cast and leaves the details, times and call
    // info at their defaults.
    if (auto* meeting = dynamic_cast<PLNExternalMeeting*>(entry.get())) {
        details.subject = meeting->meeting()->subject();
        details.meetingId = meeting->meeting()->meetingid();
        // The service's answers and requests use separate type constants, so the kind is carried
        // as a bool and mapped back when the update is sent.
        details.isRecurring = meeting->meeting()->meetingType() == PLNResponseMeetingTypeRecurring;
        conferenceCallInfo = meeting->meeting()->conferenceCallInfo();
        // The meeting keeps its own times: an edit never moves it.
        start = meeting->meeting()->startTime();
        end = meeting->meeting()->endTime();
    }
    // Only call info held as text is carried into the update; any other form gives a null string.
    const QString customCallText =
        conferenceCallInfo.typeId() == QMetaType::QString ? conferenceCallInfo.toString() : QString();
    std::weak_ptr<PLNMeetingsController> weak = weak_from_this();
    auto save = [weak, customCallText, start, end](const PLNMeetingDetails& edited) {
        auto self = weak.lock();
        if (!self)
            return;
        self->updateRedo_ = [weak, edited, customCallText, start, end] {
            auto again = weak.lock();
            if (!again)
                return;
            // The id comes from the details handed back, so the screen must return the meetingId
            // it was given, or the update would name a different meeting.
            again->updateRequest_ =
                again->client_->updateMeeting(std::make_shared<TovrinPLNUpdateMeetingRequest>(
                    edited.meetingId, edited.subject,
                    edited.isRecurring ? PLNRequestMeetingTypeRecurring : PLNRequestMeetingTypeScheduled,
                    PLNConferenceCallTypeCustom, customCallText, edited.password, start, end));
        };
        self->updateRedo_();
    };
    auto remove = [weak](const PLNMeetingDetails& edited) {
        auto self = weak.lock();
        // editMeeting tests only for a running update, so a running delete needs its own test
        // here; a second one is ignored.
        if (!self || self->deleteRequest_)
            return;
        self->deleteRedo_ = [weak, edited] {
            if (auto again = weak.lock())
                again->deleteRequest_ = again->client_->deleteMeeting(
                    std::make_shared<TovrinPLNDeleteMeetingRequest>(edited.meetingId));
        };
        self->deleteRedo_();
    };
    screens_->presentDetails(details, true, save, remove);
}

void PLNMeetingsController::didReceiveUpdateMeetingResponse(
    const std::shared_ptr<TovrinPLNUpdateMeetingResponse>& response,
    const std::shared_ptr<TovrinPLNUpdateMeetingRequest>&) {
    updateRequest_.reset();
    // A null response carries no error and is reported as success.
    const std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
    later([error](PLNMeetingsController& self) {
        // updateRedo_ is read when this queued work runs, not when the response arrived, so a
        // sign-in repeats the closure of the latest save. True can mean either that the change was
        // made or that a sign-in is now open.
        const bool result = error ? self.handleResponseError(*error, self.updateRedo_) : true;
        if (auto d = self.delegate())
            d->editMeetingDoneWithError(result);
    });
}

void PLNMeetingsController::didReceiveDeleteMeetingResponse(
    const std::shared_ptr<TovrinPLNDeleteMeetingResponse>& response,
    const std::shared_ptr<TovrinPLNDeleteMeetingRequest>&) {
    deleteRequest_.reset();
    const std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
    later([error](PLNMeetingsController& self) {
        // Without a sign-in the delegate gets only false; the error itself is neither passed on
        // nor logged here.
        const bool result = error ? self.handleResponseError(*error, self.deleteRedo_) : true;
        if (auto d = self.delegate())
            d->deleteMeetingDoneWithResult(result);
    });
}
