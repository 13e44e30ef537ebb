// "Invitees": the required and optional invitees of a meeting being made or edited, each with whether
// that person is free at the meeting's time (or, for people who answered, their answer). New invitees
// are typed into a recipient token field with suggestions, picked from the company directory (the
// field's add button), or taken as typed when the user moves to the other list; each new one is
// looked up at once (ActiveSync ResolveRecipients availability) and shows a spinner meanwhile. A row
// with the number of conflicts opens the suggested-times screen. A swipe deletes an invitee.
//
// The screen shares the editor's invitee list and changes it in place; on close it hands the lists
// back: to the callback when one is set, else to the meeting, whose attendees then change only where
// the lists differ (answers and resources stay). Look-ups still running are cancelled.
// Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "calendar/FreeBusyInviteeDataSource.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "ui/compose/TokenCell.h"
#include "ui/eventdetails/FreeBusyController.h"
#include "ui/eventdetails/FreeBusyInviteeCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AsyncOperationHandle;
class FreeBusyController;
class GALContactsViewController;
class MessageEmailAddress;
class Recipient;
class ResolveRecipientsResponse;

class FreeBusyAddInviteeViewController : public ui::TableViewController, public TokenCellDelegate {
public:
    using RecipientsChangedCallback =
        std::function<void(const QList<std::shared_ptr<MessageEmailAddress>>& required,
                           const QList<std::shared_ptr<MessageEmailAddress>>& optional)>;
    using MeetingTimeChangedCallback = std::function<void(fnd::Date oldStart, fnd::Date newStart)>;
    enum Section : qsizetype { RequiredSection = 0, OptionalSection = 1, ConflictSection = 2 };

    explicit FreeBusyAddInviteeViewController(FreeBusyServices services);
    ~FreeBusyAddInviteeViewController() override;

    // Configuration as the editor does it, in this order.
    void setCalendarItem(const CalendarItemPtr& item);
    void setFreeBusyController(const std::shared_ptr<FreeBusyController>& controller);
    void setRecipientsChangedCallback(RecipientsChangedCallback callback) {
        recipientsChanged_ = std::move(callback);
    }
    void setMeetingTimeChangedCallback(MeetingTimeChangedCallback callback) {
        timeChanged_ = std::move(callback);
    }

    const std::shared_ptr<FreeBusyInviteeDataSource>& inviteeDataSource() const { return dataSource_; }
    TokenCell* requiredInviteeCell();
    TokenCell* optionalInviteeCell();
    qsizetype lastSelectedFirstResponderSection() const { return editingSection_; }
    bool isRequestingStatusForRecipient(const QString& address) const;
    bool doesInviteeEmailMatchOrganizerEmail(const QString& address) const;
    fnd::Date startTime() const { return start_; }
    // The directory picker the add button opened last, while it lives.
    std::shared_ptr<GALContactsViewController> directoryPicker() const { return picker_.lock(); }

    // Adds a person to the section's list (refused for the organizer, a present or invalid address)
    // and looks the new invitee up.
    void addRecipient(const EasRecipient& recipient, qsizetype section);
    // Starts one look-up for the addresses; null (with the error) when it could not start.
    std::shared_ptr<AsyncOperationHandle> requestFreeBusyInfoForInvitees(const QStringList& addresses,
                                                                         std::function<void()> completion,
                                                                         fnd::Error* error);
    void refresh();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(const QSizeF& size) override;
    // The suggestions of both token fields take the screen's new height below the navigation bar.
    void handleInterfaceOrientationChanges();
    void onClose() override;
    void scaleDynamicType() override;

    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;

    // TokenCellDelegate
    void addTokenButtonPressed(TokenCell& cell) override;
    void didAddToken(TokenCell& cell, RXToken& token) override;
    void didSelectContact(const EasRecipient& recipient);

private:
    struct Lookup {
        std::shared_ptr<AsyncOperationHandle> handle;
        QStringList addresses;
    };
    std::shared_ptr<TokenCell> createTokenCell(const QString& identifier);
    TokenCell* tokenCellForSection(qsizetype section);
    void updateInviteeTableView();
    void handleAnswer(const QStringList& asked, const std::shared_ptr<ResolveRecipientsResponse>& reply);
    void updateAddress(const QString& address, qint64 status, const std::shared_ptr<Recipient>& recipient);
    void clearOperationHandleForRecipient(const QString& address);
    void reloadConflictRow();
    qsizetype conflictCount() const;
    void showAvailability();

    FreeBusyServices services_;
    CalendarItemPtr item_;
    std::shared_ptr<FreeBusyController> controller_;
    std::shared_ptr<FreeBusyInviteeDataSource> dataSource_;
    fnd::Date start_, end_;
    bool shouldShowAvailability_ = true;
    QString accountId_;
    QString organizerEmail_;
    bool alwaysShowProgressOnRefresh_ = false;
    bool accountSupportsFreeBusyLookup_ = false;
    std::shared_ptr<TokenCell> requiredCell_, optionalCell_;
    TokenCell* addingContactsCell_ = nullptr;
    std::weak_ptr<GALContactsViewController> picker_;
    qsizetype editingSection_ = RequiredSection;
    std::shared_ptr<AsyncOperationHandle> refreshHandle_;
    std::vector<Lookup> lookups_;
    RecipientsChangedCallback recipientsChanged_;
    MeetingTimeChangedCallback timeChanged_;
    bool closed_ = false;
};
