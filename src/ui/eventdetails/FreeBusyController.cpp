/*
 * Turns an edited meeting into one free/busy lookup and writes the reply back into the shared
 * invitee list. A scheduled ask goes through the timer to issueNewFreeBusyRequest, which reads the
 * event and the list only when it sends, so edits made during the delay are included. The reply
 * reaches handleAnswer, while a refused or failed request goes through markNoInformation. Either
 * way the people are updated before setStatus runs, so the observer finds the list already
 * settled. The event is held weakly, and its absence has to be handled wherever it is read.
 */
#include "ui/eventdetails/FreeBusyController.h"

#include "activesync/commands/ResolveRecipientsResponse.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/eventdetails/FreeBusyAvailabilityViewController.h"

#include <cmath>

FreeBusyController::FreeBusyController(FreeBusyServices services)
    : services_(std::move(services)) {
    // Without this the timer would send a new request at every interval.
    delay_.setSingleShot(true);
    QObject::connect(&delay_, &QTimer::timeout, [this] { issueNewFreeBusyRequest(); });
}

FreeBusyController::~FreeBusyController() {
    if (handle_)
        handle_->cancelOperation();
}

// A null item leaves an empty list, so nothing of the previous event stays visible.
void FreeBusyController::setCalendarItem(const CalendarItemPtr& item) {
    item_ = item;
    // Another event starts a new list; the screens holding the old one keep theirs.
    dataSource_ = std::make_shared<FreeBusyInviteeDataSource>();
    if (item)
        dataSource_->populateWithCalendarItem(*item);
}

// The returned reference is to the member that setCalendarItem replaces; copy the pointer to keep
// a particular list.
const std::shared_ptr<FreeBusyInviteeDataSource>& FreeBusyController::inviteeDataSource() {
    if (!dataSource_)
        dataSource_ = std::make_shared<FreeBusyInviteeDataSource>();
    return dataSource_;
}

void FreeBusyController::setStatus(int status) {
    if (status == status_)
        return;
    const int old = status_;
    // Stored before the observer is called, so an observer that reads freeBusyStatus() gets the
    // new value. Setting the same status again notifies nobody.
    status_ = status;
    if (observer_)
        observer_(status, old);
}

// Zero or a negative delay sends before this call returns; 1.0 starts the timer with 1000 ms.
void FreeBusyController::requestAttendeesFreeBusyInfoFromServerAfterDelay(double seconds) {
    cancelCurrentFreeBusyRequest();
    if (seconds <= 0) {
        issueNewFreeBusyRequest();
        return;
    }
    delay_.start(int(std::lround(seconds * 1000)));
}

void FreeBusyController::cancelCurrentFreeBusyRequest() {
    delay_.stop();
    if (handle_)
        handle_->cancelOperation();
    handle_.reset();
}

// A one-hour meeting is asked about for start + 604800 s, a ten-day meeting up to its own end.
std::pair<fnd::Date, fnd::Date> FreeBusyController::lookupWindow(fnd::Date start, fnd::Date end) {
    const double duration = end.timeIntervalSinceDate(start);
    return {start, duration > kLookAheadSeconds ? end : start.addingTimeInterval(kLookAheadSeconds)};
}

// Only the status is changed; a merged text stored earlier stays in the invitee.
void FreeBusyController::markNoInformation(const QStringList& addresses) {
    const auto item = calendarItem();
    const bool timeChanged = item && item->haveTimePropertiesChanged();
    for (const QString& address : addresses)
        if (const auto invitee = inviteeDataSource()->inviteeWithEmailAddress(address))
            if (!invitee->hasRespondedToMeeting() || timeChanged)
                invitee->inviteStatus = 5;
}

void FreeBusyController::issueNewFreeBusyRequest() {
    const auto item = calendarItem();
    // Without an event or one of its times there is no window to ask for; the status stays as it
    // was.
    if (!item || !item->start() || !item->end())
        return;
    const auto& source = inviteeDataSource();
    // Without invitees there is nobody to ask about: the Availability row is not shown then.
    if (source->inviteesCount() == 0)
        return;
    const QStringList recipients = source->emailAddressForInvitees();
    const auto [from, to] = lookupWindow(*item->start(), *item->end());
    const auto account = item->exchangeAccount();
    if (!account || !account->accountSupportsFreeBusyAvailability()) {
        TVN_LOG(TVNLOG_ERROR, u"The account's server does not answer free/busy requests");
        markNoInformation(recipients);
        setStatus(Failed);
        return;
    }
    // The callbacks hold the controller weakly, so a late answer neither keeps it alive nor
    // touches a destroyed one. This needs the controller to be owned by a shared_ptr; otherwise
    // the weak pointer is empty and the answers are dropped.
    const std::weak_ptr<FreeBusyController> weak = weak_from_this();
    fnd::Error error;
    handle_ = services_.resolveRecipients(
        account ? account->accountId() : QString(), recipients, from, to,
        [weak](const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>& reply) {
            if (const auto self = weak.lock())
                self->handleAnswer(reply);
        },
        [weak, recipients](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
            const auto self = weak.lock();
            if (!self)
                return;
            TVN_LOG(TVNLOG_ERROR,
                    u"Inside failure block for resolve recipients. errorDomain=%@, errorCode=%ld",
                    failed.domain(), static_cast<long>(failed.code()));
            self->markNoInformation(recipients);
            self->setStatus(Failed);
        },
        &error);
    if (handle_) {
        TVN_LOG(TVNLOG_INFO, u"Issued request for free busy information to server, waiting for response");
        setStatus(Running);
        return;
    }
    TVN_LOG(TVNLOG_ERROR, u"Failed to issue resolve recipient request with errorDomain=%@, errorCode=%ld",
            error.domain(), static_cast<long>(error.code()));
    // A null handle means that the request never started, so the people are marked here rather
    // than in the failure callback.
    markNoInformation(recipients);
    setStatus(ErrorEasErrors::isActiveSyncNoNetworkError(error) ? Offline : Failed);
}

void FreeBusyController::handleAnswer(const std::shared_ptr<Parser>& reply) {
    TVN_LOG(TVNLOG_DETAIL, u"SuccessCallback entry");
    // The cast also gives null for a null reply or another parser type, so one test covers them
    // all.
    const auto response = std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply);
    if (!response || response->status() != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get free-busy information");
        markNoInformation(inviteeDataSource()->emailAddressForInvitees());
        setStatus(Failed);
        return;
    }
    const auto item = calendarItem();
    const bool timeChanged = item && item->haveTimePropertiesChanged();
    const double duration =
        item && item->start() && item->end() ? item->end()->timeIntervalSinceDate(*item->start()) : 0;
    // The reply covers at least a week, but only the leading characters that span the meeting
    // decide a person's status. With 2 slots, just the first 2 characters of the text count.
    const qsizetype meetingSlots = FreeBusyInviteeDataSource::slotsNeededForDuration(duration);
    const auto& source = inviteeDataSource();
    bool failed = false;
    QStringList answered;
    for (const auto& element : response->responses()) {
        // One bad element must not cost the others their answers: it is noted and the loop goes
        // on.
        if (!element || element->status != 1) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to get free-busy information");
            failed = true;
            if (element)
                markNoInformation({element->to});
            continue;
        }
        const auto recipient = element->recipients().isEmpty() ? nullptr : element->recipients().first();
        // The address the server resolved is preferred; the one that was asked about serves when
        // it is empty.
        const QString address =
            recipient && !recipient->emailAddress.isEmpty() ? recipient->emailAddress : element->to;
        if (!recipient || !recipient->availability || recipient->availability->status != 1) {
            failed = true;
            markNoInformation({address});
            continue;
        }
        const QString& merged = recipient->availability->mergedFreeBusy;
        const QString meeting = merged.left(meetingSlots);
        // The same address may stand in the list as required and as optional, so both entries are
        // looked up and filled.
        for (const quint32 type :
             {quint32(FreeBusyInviteeDataSource::Required), quint32(FreeBusyInviteeDataSource::Optional)})
            if (const auto invitee = source->inviteeWithEmailAddress(address, type)) {
                // The text is stored even for someone who has responded, because the suggested
                // times need it; only the status is protected.
                invitee->mergedFreeBusy = merged;
                if (!invitee->hasRespondedToMeeting() || timeChanged)
                    invitee->setInviteStatusWithMergedFreeBusy(meeting);
            }
        // The organizer is kept apart from the invitees and takes the calculated status without
        // the check for a response.
        if (const auto& organizer = source->organizer();
            organizer && organizer->emailAddress().compare(address, Qt::CaseInsensitive) == 0) {
            organizer->mergedFreeBusy = merged;
            organizer->setInviteStatusWithMergedFreeBusy(meeting);
        }
        answered.append(address);
    }
    // People the server left out of its answer are not known to be free.
    QStringList missing;
    // Addresses are added to the answered list only on success, so those that failed above are
    // marked a second time here, with the same result.
    for (const QString& address : source->emailAddressForInvitees())
        if (!answered.contains(address, Qt::CaseInsensitive))
            missing.append(address);
    if (!missing.isEmpty()) {
        markNoInformation(missing);
        failed = true;
    }
    // A partial failure reports Failed, yet the texts and statuses of those who were answered are
    // kept.
    setStatus(failed ? Failed : Answered);
}

qsizetype FreeBusyController::conflictCount() {
    return inviteeDataSource()->inviteeAvailabilityConflictCount();
}

// Null when the event or one of its times is gone, so the caller must check. The screen shares
// ownership of the current list and keeps it if another event is set later.
std::shared_ptr<FreeBusyAvailabilityViewController>
FreeBusyController::freeBusyAvailabilityViewController(std::function<void(fnd::Date)> startPicked) {
    const auto item = calendarItem();
    if (!item || !item->start() || !item->end())
        return nullptr;
    const auto account = item->exchangeAccount();
    return std::make_shared<FreeBusyAvailabilityViewController>(
        *item->start(), *item->end(), account ? account->accountId() : QString(), inviteeDataSource(),
        [startPicked = std::move(startPicked)](fnd::Date old, fnd::Date picked) {
            // An unchanged start is dropped here, so closing the screen without a new choice does
            // not move the meeting.
            if (picked != old && startPicked)
                startPicked(picked);
        },
        services_);
}
