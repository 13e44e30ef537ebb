// The contact screen: one contact as a grouped table of eleven sections (ContactViewRows), shown and
// edited, saved, deleted, mailed as a vCard, shared, marked as VIP, called by FaceTime and copied
// from. It shows stored contacts, company-directory results, contacts read from a vCard, new
// contacts, and temporary contacts made from a name and address, which it completes from the
// company directory.
//
// Entry points (hosts make the screen, add their targets to its bar buttons, set a contact with one
// of these, and push it or present it in an AppNavigationController):
// - setContactWithContact: a stored contact (read again in the screen's context) or a directory
//   result (an unsaved copy in the account's default contacts folder);
// - setContactWithVCard: an unsaved contact of the logged-on account made from the card;
// - setContactWithDisplayName: the stored contact whose bare address equals the address (letter case
//   ignored), else a temporary one named after the name, completed from the directory;
// - editNewContact: an empty contact, edited at once; Save and Cancel then end the flow through the
//   host (edit-only mode).
// Setting another contact discards an unsaved one; setting none pops the screen when it is on top.
//
// The screen edits in a context of its own (no undo manager; edits are dropped by never saving
// it) and merges other contexts' saves into it on the main thread. It observes the shown contact:
// in view mode a changed field's row is redrawn; a contact deleted under the screen closes it in
// view mode and, in edit mode, is kept as a new unsaved copy of the user's work.
//
// Bar buttons: view mode Edit (stored contacts) and, when a host asked for it, Done; edit mode
// Cancel and Save. Each button runs the screen's own handling, then the targets hosts added. The
// toolbar of a stored contact: delete, and with the export policy, attach and share.
//
// Saving (the contact model's save: a change stamp for a server contact, the device copy when the
// policy, the device and the setting allow, the sort names) and deleting (a tombstone for a server
// contact) set the push service's client-change flag; the next tick sends them. A save or delete
// the store refuses is shown in an alert and the screen keeps its state (nothing is pushed).
//
// Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewController.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/ContactViewRows.h"
#include "ui/contacts/SelectSingleContact.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/ValueControllerCells.h"

#include <QtCore/QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AsyncOperationHandle;
class CertificateInfo;
class ContextButton;
class CustomActionSheet;
class DirectedDatePicker;
class GalResponse;
class InAppNotificationViewer;
class ManagedObjectContact;
class ActivitySheet;
class RotatablePopoverController;
class TextViewCellFirstResponderController;
class VCardParser;
namespace ui {
class LongPressGestureRecognizer;
class RefreshControl;
} // namespace ui

class ContactViewController : public ui::TableViewController,
                              public ViewControllerValueControllerProtocol,
                              public SelectSingleContact {
public:
    // The directory completion's states.
    enum ServerFetchState : int {
        FetchNotAsked = 0,
        FetchRunning = 1,
        FetchAnswered = 2,
        FetchFailed = 3,  // not started, or failed: pull to retry
        FetchRefused = 4, // answered with a status other than success
    };
    using ContactPtr = std::shared_ptr<ManagedObjectContact>;

    explicit ContactViewController(ContactScreenServicesPtr services);
    ~ContactViewController() override;

    // ---- Entry points
    void setContactWithContact(const ContactPtr& contact);
    void setContactWithVCard(const VCardParser& card);
    void setContactWithDisplayName(const QString& displayName, const QString& emailAddress,
                                   const QString& accountId);
    void editNewContact(const QString& accountId, const QString& folderId);
    // The low-level setter of them all.
    void setContact(const ContactPtr& contact);
    const ContactPtr& contact() const { return rows_.contact(); }

    // ---- Configuration
    const std::shared_ptr<CertificateInfo>& certificateInfo() const { return rows_.certificateInfo(); }
    void setCertificateInfo(std::shared_ptr<CertificateInfo> info);
    bool addVipMode() const { return addVipMode_; }
    void setAddVipMode(bool mode) {
        addVipMode_ = mode;
        rows_.context().addVipMode = mode;
    }
    // While picking a VIP: the contact the header's VIP button saved.
    std::function<void(const ContactPtr&)> addVipContact;
    bool editModeOnly() const { return editModeOnly_; }
    const store::ManagedObjectContextPtr& managedObjectContext();
    ContactViewRows& rows() { return rows_; }
    const ContactScreenServicesPtr& services() const { return services_; }

    // ---- Modes and bar buttons
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);
    MultiActionBarButtonItem& doneButton();
    MultiActionBarButtonItem& editButton();
    MultiActionBarButtonItem& saveButton();
    MultiActionBarButtonItem& cancelButton();
    void setupNavigationButtons();
    void editButtonPressed();
    void doneButtonPressed();

    // ---- Save, delete, import, VIP
    void saveButtonPressed();
    void cancelButtonPressed();
    void deleteContact();
    // The header's "Save to Contacts": stores a saved contact again, or offers "Create New Contact"
    // and "Add to Existing Contact" for an unsaved one (only the first when the account has none).
    void saveToContacts();
    // The picker of "Add to Existing Contact": merges the unsaved contact into the chosen one.
    std::optional<SelectSingleContactRefusal> onContactSelected(const ContactPtr& contact) override;
    void onUserCancelContactSelection() override;
    void addToVipContact();
    void removeVipContact();

    // ---- Toolbar
    // Nothing for a contact never saved; else delete, and with the export policy attach and share.
    ui::BarButtonItems toolbarArray();
    void verifyDelete();
    void attachContactToMail();
    void shareContact();
    // The share sheet while it shows.
    const std::shared_ptr<ActivitySheet>& shareSheet() const { return shareSheet_; }

    // ---- FaceTime
    // The row's buttons: video and audio as the policies allow (null: none).
    std::shared_ptr<ui::View> faceTimeAccessoryView();
    void didSelectFaceTime(bool audio);

    // ---- Directory completion
    int contactServerFetchState() const { return serverFetchState_; }
    void setContactServerFetchState(int state);
    bool needsContactFetchFromServerUX() const;
    void loadContactFromServerWithAccount(const QString& accountId, const QString& emailAddress);
    // The pull to retry.
    void loadContactFromServer();
    InAppNotificationViewer* inAppNotificationViewer() const { return banner_.get(); }

    // ---- The table (ContactViewController+Rows.cpp)
    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    QString titleForHeaderInSection(ui::TableView& table, qsizetype section) override;
    bool canEditRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& table, qsizetype section) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    // The add button under a section in edit mode: reveals the section's first empty row.
    void addRowButtonPressed(qsizetype section);
    // The label chooser of a tapped row in edit mode (the tapped row's label first, then the
    // section's rows without a value); choosing moves the value to the chosen row.
    void showLabelChooserForIndexPath(const ui::IndexPath& indexPath);
    void moveValue(const ui::IndexPath& from, const ui::IndexPath& to);

    // ---- ViewControllerValueControllerProtocol
    void setValueForIndexPath(const QVariant& value, const ui::IndexPath& indexPath) override;

    // ---- Life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void scaleDynamicType() override;
    void onClose() override;
    QSizeF preferredContentSizeForPopover();

private:
    void setupKVOForContact(const ContactPtr& contact);
    void removeKVOForContact();
    void contactValueChanged(const QString& key, const QVariant& oldValue, const QVariant& newValue);
    void contactIsBeingDeleted();
    void mergeSaveNotification(const fnd::Notification& notification);
    void handleInsertedSavedContacts(const std::vector<store::ManagedObjectID>& ids);
    void refreshToolbar(bool animated);
    void updateSaveEnabled();
    void showCopyMenu(const QPointF& windowPoint);
    void presentAlert(const QString& title, const QString& message);
    void openUrl(const std::optional<fnd::Url>& url);
    // The table's bottom inset follows the docked date picker or keyboard (keyboardFrame_), and the
    // row being edited scrolls up into sight above it.
    void keepEditedRowAboveKeyboard();
    // Rows (ContactViewController+Rows.cpp).
    void displayDidSelectRow(const ui::IndexPath& indexPath);
    void editDidSelectRow(const ui::IndexPath& indexPath);
    void reconfigureCellsForSection(qsizetype section, const std::optional<ui::IndexPath>& except);
    void messagePressed(const QString& recipient);
    void sendEmailToRecipient(const QString& address, const QString& displayName);
    void showCertificate(const ui::IndexPath& indexPath);
    double standardHeaderHeight() const;
    bool excludeHeaderForPropertySection(qsizetype section) const;
    // Save and delete (ContactViewController+SaveDelete.cpp).
    bool saveContactOrAlert(ManagedObjectContact& contact);
    void createNewContactFromHeader();
    void presentExistingContactPicker();
    std::shared_ptr<ManagedObjectContact> copyForVipWork(const store::ManagedObjectContextPtr& work);
    // Directory completion (ContactViewController+ServerFetch.cpp).
    void handleServerSuccessfulFetch(const std::shared_ptr<GalResponse>& response);
    void handleServerFetchFailure(const fnd::Error& error);
    void showBanner(const QString& text);
    ui::RefreshControl* refreshControl();

    ContactScreenServicesPtr services_;
    ContactViewRows rows_;
    store::ManagedObjectContextPtr context_;
    fnd::ObserverToken saveObserver_;
    std::vector<fnd::ObserverToken> contactObservers_;
    QHash<QString, QVariant> oldValues_;
    std::vector<fnd::ObserverToken> notificationObservers_;
    fnd::ObserverToken foregroundObserver_;
    std::shared_ptr<MultiActionBarButtonItem> done_, edit_, save_, cancel_;
    std::shared_ptr<DirectedDatePicker> datePicker_;
    std::shared_ptr<TextViewCellFirstResponderController> firstResponderController_;
    std::shared_ptr<ActivitySheet> shareSheet_;
    std::shared_ptr<CustomActionSheet> sheet_;
    std::shared_ptr<RotatablePopoverController> popover_;
    std::shared_ptr<InAppNotificationViewer> banner_;
    std::shared_ptr<AsyncOperationHandle> serverFetch_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
    QRectF keyboardFrame_;
    double keyboardInset_ = 0; // what keepEditedRowAboveKeyboard added to the table's bottom inset
    int serverFetchState_ = FetchNotAsked;
    bool editing_ = false;
    bool editModeOnly_ = false;
    bool addVipMode_ = false;
};
