// The free/busy lookup of the event editor: it keeps the invitees of the edited meeting (with the
// organizer) in one FreeBusyInviteeDataSource, asks the server for their merged free/busy through
// ActiveSync ResolveRecipients, writes each answer into its invitee, and publishes one status that
// the editor shows in its Availability row:
//   0 nothing asked yet, 1 a request is running, 2 the answer was processed, 3 the request or some
//   recipient failed ("Unavailable"), 4 the request was refused for want of a network ("Offline").
//
// Requests are debounced: each ask cancels what is pending or running and sends after the delay, so
// any number of changes within the delay give one command. Every failure leaves the people it
// concerns at "no information" (status 5), never at "available" nor at a busy answer from before; an
// invitee who answered the invitation keeps the answer unless the meeting's time was edited. The
// window runs from the meeting's start for a week, or to its end when it is longer.
//
// One per editor, shared with the invitee screen. Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "calendar/FreeBusyInviteeDataSource.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <functional>
#include <memory>

class AsyncOperationHandle;
class AsyncOperationRequest;
class FreeBusyAvailabilityViewController;
class Parser;
struct ContactScreenServices;
class RecipientDirectory;
namespace fnd {
class Error;
}

// What the free/busy lookup and its screens ask of the account controller and the directory. Each
// request answers on the main queue and returns its handle, or null with the error when it could not
// start.
struct FreeBusyServices {
    using Reply =
        std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>&)>;
    using Failure = std::function<void(const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error&)>;
    using Slots = std::function<void(const QStringList& invitees, const QMap<QString, QString>& freeBusy)>;
    using SlotsFailure = std::function<void(const QStringList& invitees, const fnd::Error&)>;
    // ActiveSync ResolveRecipients with availability for the window.
    std::function<std::shared_ptr<AsyncOperationHandle>(
        const QString& accountId, const QStringList& recipients, fnd::Date start, fnd::Date end, Reply reply,
        Failure failure, fnd::Error* error)>
        resolveRecipients;
    // One merged free/busy text per resolved invitee for the window.
    std::function<std::shared_ptr<AsyncOperationHandle>(Slots answer, SlotsFailure failure,
                                                        const QString& accountId, const QStringList& invitees,
                                                        fnd::Date start, fnd::Date end, fnd::Error* error)>
        requestAvailabilitySlots;
    // The directory behind the invitee fields' suggestions.
    std::shared_ptr<RecipientDirectory> directory;
    // The contacts area's services, for the company directory an invitee field's add button opens.
    std::shared_ptr<const ContactScreenServices> contacts;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this;
        list(u"resolveRecipients", resolveRecipients);
        list(u"requestAvailabilitySlots", requestAvailabilitySlots);
        list(u"directory", directory);
        list(u"contacts", contacts);
    }
};

class FreeBusyController : public std::enable_shared_from_this<FreeBusyController> {
public:
    // The delay every caller in the editor passes, in seconds.
    static constexpr double kDefaultInvocationDelay = 1.0;
    static constexpr double kLookAheadSeconds = 604800;
    enum Status : int { NotAsked = 0, Running = 1, Answered = 2, Failed = 3, Offline = 4 };

    explicit FreeBusyController(FreeBusyServices services);
    ~FreeBusyController();

    const FreeBusyServices& services() const { return services_; }

    // The edited event (held weakly); setting it fills the invitee list from the event.
    void setCalendarItem(const CalendarItemPtr& item);
    CalendarItemPtr calendarItem() const { return item_.lock(); }
    const std::shared_ptr<FreeBusyInviteeDataSource>& inviteeDataSource();

    int freeBusyStatus() const { return status_; }
    // Called with (new, old) whenever the status changes.
    void setStatusObserver(std::function<void(int, int)> observer) { observer_ = std::move(observer); }

    void requestAttendeesFreeBusyInfoFromServerAfterDelay(double seconds);
    // Drops a scheduled request and cancels the running one (no callback comes); the status stays.
    void cancelCurrentFreeBusyRequest();
    void issueNewFreeBusyRequest();
    bool isRequestScheduled() const { return delay_.isActive(); }

    // People with a conflict (organizer and invitees), 0 while none has a free/busy text.
    qsizetype conflictCount();
    // The window a lookup asks for: [start, end] of the meeting when longer than a week, else a week.
    static std::pair<fnd::Date, fnd::Date> lookupWindow(fnd::Date start, fnd::Date end);

    // The suggested-times screen over the shared invitee list; a start picked there (another than
    // the event's) goes to `startPicked`, which moves the meeting.
    std::shared_ptr<FreeBusyAvailabilityViewController>
    freeBusyAvailabilityViewController(std::function<void(fnd::Date)> startPicked);

private:
    void setStatus(int status);
    // The people of the addresses get "no information" (those who answered only when the time changed).
    void markNoInformation(const QStringList& addresses);
    void handleAnswer(const std::shared_ptr<Parser>& reply);

    FreeBusyServices services_;
    std::weak_ptr<CalendarItem> item_;
    std::shared_ptr<FreeBusyInviteeDataSource> dataSource_;
    std::shared_ptr<AsyncOperationHandle> handle_;
    std::function<void(int, int)> observer_;
    QTimer delay_;
    int status_ = NotAsked;
};
