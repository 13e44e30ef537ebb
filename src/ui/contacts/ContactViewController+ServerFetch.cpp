// Completing a contact known only by name and address from the company directory: one directory
// entry (with its photo) asked for behind a pull-to-refresh control, the answer filled into the
// temporary contact, failures shown in a banner, and a pull to ask again.
#include "activesync/commands/SearchResponse.h"
#include "activesync/engine/EasErrors.h"
#include "contacts/ManagedObjectContact.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/RefreshControl.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/StatusViews.h"

using namespace Qt::StringLiterals;

// Looks up one contact in the directory and fills the answer into the contact on the screen, with
// serverFetchState_ deciding what the user sees. The pull-to-refresh control exists just while a
// fetch is running or has failed in a way worth repeating; an answer or a refusal by the server
// removes it. A pull runs the same lookup again with the shown contact's account and first
// address. The callbacks hold the screen weakly, so a late answer to a closed screen does nothing.
bool ContactViewController::needsContactFetchFromServerUX() const {
    return serverFetchState_ == FetchRunning || serverFetchState_ == FetchFailed;
}

// Creates the control on first need and otherwise returns what is there, which is null outside the
// running and failed states. Callers therefore set the state before asking for it. If the table is
// not loaded yet, viewDidLoad() attaches the control later.
ui::RefreshControl* ContactViewController::refreshControl() {
    if (needsContactFetchFromServerUX() && !refreshControl_) {
        refreshControl_ = std::make_shared<ui::RefreshControl>();
        refreshControl_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        refreshControl_->setTintColor(ColorUtils::AppPrimaryActionColor());
        refreshControl_->setAccessibilityIdentifier(u"contactRefreshControlIdentifier"_s);
        refreshControl_->addAction(ui::ControlEventValueChanged,
                                   ui::weakAction(this, &ContactViewController::loadContactFromServer));
        if (isViewLoaded())
            tableView()->setRefreshControl(refreshControl_);
    }
    return refreshControl_.get();
}

// Going from failed to running, as a pull does, keeps the same control, so its spinner is not
// interrupted. Going on to answered or refused takes it off the table and drops it.
void ContactViewController::setContactServerFetchState(int state) {
    if (state == serverFetchState_)
        return;
    serverFetchState_ = state;
    if (!needsContactFetchFromServerUX() && refreshControl_) {
        if (isViewLoaded())
            tableView()->setRefreshControl(nullptr);
        refreshControl_.reset();
    }
}

void ContactViewController::showBanner(const QString& text) {
    banner_ = InAppNotificationViewer::notificationViewerForNotificationText(text);
    banner_->showInViewController(*this);
}

void ContactViewController::loadContactFromServerWithAccount(const QString& accountId,
                                                             const QString& emailAddress) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Error error;
    // The returned handle is kept so that onClose() or the destructor can cancel the lookup. A
    // null handle means that it could not start, and then error tells why.
    serverFetch_ = services_->directory->lookUp(
        accountId, emailAddress, 0, 0, true,
        [weak](const std::shared_ptr<GalResponse>& response) {
            if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                self->handleServerSuccessfulFetch(response);
        },
        [weak](const fnd::Error& failure) {
            TVN_LOG(TVNLOG_ERROR, u"GAL search failed - calling failure callback");
            if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                self->handleServerFetchFailure(failure);
        },
        &error);
    if (serverFetch_) {
        // The state comes first, because refreshControl() creates a control just for the running
        // and failed states; in the other order the result could be null.
        setContactServerFetchState(FetchRunning);
        refreshControl()->beginRefreshing();
        return;
    }
    TVN_LOG(TVNLOG_ERROR, u"Unable to start GAL search for contact - %@", error.localizedDescription());
    // A lookup that never started is treated as a failed one, so the control is there for another
    // pull. Ending the refresh stops the spinner if a pull led here.
    setContactServerFetchState(FetchFailed);
    if (ui::RefreshControl* control = refreshControl())
        control->endRefreshing();
    showBanner(fnd::localized(u"Cannot load full contact information"));
}

void ContactViewController::loadContactFromServer() {
    // The banner of the last failure would no longer be true once a new attempt begins.
    if (banner_)
        banner_->dismiss();
    const ContactPtr& shown = rows_.contact();
    if (!shown)
        return;
    const QString accountId = shown->exchangeAccount() ? shown->exchangeAccount()->accountId() : QString();
    // The stored field can hold a compound form of the address, and the directory is asked for the
    // plain address taken out of it.
    loadContactFromServerWithAccount(accountId,
                                     ManagedObjectContact::getEmailFromCompoundEmail(shown->email1Address()));
}

void ContactViewController::handleServerSuccessfulFetch(const std::shared_ptr<GalResponse>& response) {
    // The request is over, so dropping the handle keeps a later close from cancelling it.
    serverFetch_.reset();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The spinner is put away first and the contact is filled in when that animation completes, so
    // the table reload does not cut into it. The completion holds the response itself, and locks
    // the screen again because it may have closed in the meantime.
    ui::animateWithDuration(
        0.2,
        [weak](ui::Animation&) {
            if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                if (self->refreshControl_)
                    self->refreshControl_->endRefreshing();
        },
        [weak, response](bool) {
            auto self = std::static_pointer_cast<ContactViewController>(weak.lock());
            if (!self)
                return;
            TVN_LOG(TVNLOG_INFO, u"GAL search succeeded - for fetching contact info details for ContactVC");
            const auto& results = response->storeResults();
            TVN_LOG(TVNLOG_INFO,
                    u"GAL search succeeded, received %lu results with range %@ of %ld total results",
                    static_cast<unsigned long>(results.size()), response->storeRange(),
                    static_cast<long>(response->storeTotal()));
            // An empty result, or a first entry of another type, leaves the contact as it is. The
            // fetch still counts as answered, so the control goes.
            const auto entry =
                results.isEmpty() ? nullptr : std::dynamic_pointer_cast<GalSearchResult>(results.front());
            if (entry && self->rows_.contact()) {
                const ContactPtr shown = self->rows_.contact();
                // With the observers on, each filled field would ask for its own row reload. They
                // are off for the whole fill and one reloadData() replaces them, which is also why
                // the Save button is updated by hand afterwards.
                self->removeKVOForContact();
                shown->setContactPropertiesWithGalSearchResult(*entry);
                if (self->isViewLoaded())
                    self->tableView()->reloadData();
                self->setupKVOForContact(shown);
                self->updateSaveEnabled();
            }
            self->setContactServerFetchState(FetchAnswered);
        });
}

void ContactViewController::handleServerFetchFailure(const fnd::Error& error) {
    serverFetch_.reset();
    // Here the refresh is ended before the state changes, since the refused state drops the
    // control.
    if (ErrorEasErrors::isUnexpectedStatusError(error)) {
        // The server answered, with a status other than success: nothing to pull again for.
        if (refreshControl_)
            refreshControl_->endRefreshing();
        setContactServerFetchState(FetchRefused);
        showBanner(fnd::localized(u"Cannot load full contact information"));
        return;
    }
    // The failed state keeps the control, so the user can pull to try again.
    setContactServerFetchState(FetchFailed);
    if (refreshControl_)
        refreshControl_->endRefreshing();
    showBanner(ErrorEasErrors::isNetworkStackNetworkError(error) ||
                       ErrorEasErrors::isActiveSyncNoNetworkError(error)
                   ? fnd::localized(u"No Internet connection")
                   : fnd::localized(u"Cannot load full contact information"));
}
