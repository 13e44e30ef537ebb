// The conference controllers' interfaces, and the controller of the online-meeting service: it lists
// the organizer's meetings still to come, creates, changes and deletes meetings through the REST
// client, and asks for a sign-in whenever the service needs a token (none stored, or code 2 from the
// service), storing the new token in the vault under the management user and repeating what the
// sign-in interrupted.
//
// The screens it opens (the sign-in page and the meeting details screen) come through
// PLNMeetingScreens, so the controller runs without them. A changed meeting is sent with its own
// start and end times (a change never moves the meeting). Everything runs on the main thread.
#pragma once

#include "meetings/ExternalMeeting.h"
#include "meetings/service/TovrinParlaneRestApiController.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Conference kinds the chooser is opened for.
inline constexpr int kConferenceTypeOnlineMeeting = 1;
inline constexpr int kConferenceTypeCustom = 2;

class ExternalMeetingControllerDelegate {
public:
    virtual ~ExternalMeetingControllerDelegate() = default;
    // The entries (none on failure or when there are none), the kind, and the error to show (none
    // also when a sign-in was started instead).
    virtual void listMeetingDone(const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& entries,
                                 int conferenceType, const std::optional<fnd::Error>& error) = 0;
    // True when it succeeded or a sign-in was started that will repeat it.
    virtual void createMeetingDoneWithResult(bool result) = 0;
    virtual void editMeetingDoneWithError(bool result) = 0;
    virtual void deleteMeetingDoneWithResult(bool result) = 0;
    virtual void retryMeetingList() = 0;
    virtual void externalMeetingAuthenticationCancelled() = 0;
};

class ExternalMeetingController {
public:
    virtual ~ExternalMeetingController() = default;
    virtual void listMeetings() = 0;
    virtual void cancelListMeeting() = 0;
    virtual void createMeeting(const QString& subject, const std::optional<fnd::Date>& start,
                               const std::optional<fnd::Date>& end, bool isAllDay, bool isRecurring) = 0;
    virtual void editMeeting(const std::shared_ptr<ExternalMeeting>& entry) = 0;
};

// What the meeting details screen shows and hands back.
struct PLNMeetingDetails {
    QString subject;
    QString password;
    bool isRecurring = false;
    QString meetingId;
};

// The screens of the online-meeting controller.
class PLNMeetingScreens {
public:
    virtual ~PLNMeetingScreens() = default;
    // The sign-in page; exactly one of the two is called.
    virtual void presentSignIn(std::function<void(const std::shared_ptr<TovrinOAuth>& reply)> onToken,
                               std::function<void()> onCancel) = 0;
    // The meeting details screen; onSave or onDelete (only offered when allowed) after it closed.
    virtual void presentDetails(const PLNMeetingDetails& details, bool allowDeletion,
                                std::function<void(const PLNMeetingDetails&)> onSave,
                                std::function<void(const PLNMeetingDetails&)> onDelete) = 0;
};

class PLNMeetingsController : public ExternalMeetingController,
                              public ParlaneResponseDelegate,
                              public std::enable_shared_from_this<PLNMeetingsController> {
public:
    static std::shared_ptr<PLNMeetingsController>
    create(const QString& zulUserName, std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
           std::shared_ptr<PLNMeetingScreens> screens,
           TovrinParlaneRestApiController::NetworkActivity networkActivity = {});

    void listMeetings() override;
    void cancelListMeeting() override;
    void createMeeting(const QString& subject, const std::optional<fnd::Date>& start,
                       const std::optional<fnd::Date>& end, bool isAllDay, bool isRecurring) override;
    void editMeeting(const std::shared_ptr<ExternalMeeting>& entry) override;

    // Asks for a sign-in; `redo` runs once the token is stored.
    void authenticate(std::function<void()> redo);
    // True when a sign-in was started (the service rejected the token, or none is stored).
    bool handleResponseError(const fnd::Error& error, std::function<void()> redo);

    const std::shared_ptr<TovrinParlaneRestApiController>& restApiController() const { return client_; }

    void didReceiveGetScheduledMeetingsResponseWithMeetings(
        const std::vector<std::shared_ptr<TovrinPLNGetScheduledMeetingsResponse>>& meetings,
        const std::shared_ptr<TovrinPLNGetMeetingsRequest>& request) override;
    void
    didReceiveCreateMeetingResponse(const std::shared_ptr<TovrinPLNCreateMeetingResponse>& response,
                                    const std::shared_ptr<TovrinPLNCreateMeetingRequest>& request) override;
    void
    didReceiveUpdateMeetingResponse(const std::shared_ptr<TovrinPLNUpdateMeetingResponse>& response,
                                    const std::shared_ptr<TovrinPLNUpdateMeetingRequest>& request) override;
    void
    didReceiveDeleteMeetingResponse(const std::shared_ptr<TovrinPLNDeleteMeetingResponse>& response,
                                    const std::shared_ptr<TovrinPLNDeleteMeetingRequest>& request) override;

    PLNMeetingsController(const QString& zulUserName,
                          std::weak_ptr<ExternalMeetingControllerDelegate> delegate,
                          std::shared_ptr<PLNMeetingScreens> screens);

private:
    QString storedToken() const;
    std::shared_ptr<ExternalMeetingControllerDelegate> delegate() const { return delegate_.lock(); }
    // Runs on the main queue while the controller lives.
    void later(std::function<void(PLNMeetingsController&)> work);

    QString zulUserName_;
    std::weak_ptr<ExternalMeetingControllerDelegate> delegate_;
    std::shared_ptr<PLNMeetingScreens> screens_;
    std::shared_ptr<TovrinParlaneRestApiController> client_;
    std::shared_ptr<AsyncOperationHandle> listRequest_, createRequest_, updateRequest_, deleteRequest_;
    std::function<void()> createRedo_, updateRedo_, deleteRedo_;
};
