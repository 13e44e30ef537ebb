// The scroll view that hosts one recipient token field and offers suggestions while the user types
// in it: section 0 the account's own suggestions (addresses it met, contacts' addresses) matching
// every typed word, at once; section 1, headed "COMPANY DIRECTORY", the directory's people, searched
// half a second after the last keystroke and without those already among the account's
// suggestions. Every keystroke withdraws the pending search and cancels the running one; an answer
// to a search that was overtaken is dropped, so only the latest search fills the section.
//
// Tapping a row adds it as a token. Suggestions that belong to no contact carry a delete button that
// removes the entry from the store. On the phone the table lies under the field and the field's
// results mode lifts this view over the screen while suggestions show; on the tablet the table
// shows in a popover at the caret, which keeps pointing there as the field is laid out again and
// the window turns. The field's delegate is the recipient row (TokenCell); this view
// follows the field through its control events. Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "ui/compose/RecipientDirectory.h"
#include "ui/toolkit/RXTokenField.h"
#include "util/EasRecipient.h"

#include <QtCore/QByteArray>
#include <memory>
#include <optional>
#include <vector>

class AsyncOperationHandle;
class AutoSuggestFetchController;

// A suggestion row: the name (else the address) over the address with the typed text in bold, an
// optional picture, and a delete button when the row may be deleted.
class AutoSuggestListCell : public ui::TableViewCell {
public:
    static constexpr auto kReuseIdentifier = u"autoSuggestCellIdentifier";
    AutoSuggestListCell();
    void configureWithDisplayName(const QString& displayName, const QString& emailAddress,
                                  const QString& searchString, const QByteArray& thumbnailData,
                                  double deleteButtonOffset, std::function<void()> deleteButtonCallback);
    ui::Button* deleteButton() const { return deleteButton_.get(); }
    void onDeleteButtonPressed();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Button> deleteButton_;
    std::function<void()> deleteCallback_;
    double deleteOffset_ = 0;
};

class RXTokenFieldView : public ui::ScrollView,
                         public RXTokenFieldHostView,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public FetchResultCellDelegate,
                         public ui::PopoverControllerDelegate {
public:
    // Kinds of suggestion row.
    enum EntryType { EntryOfContact = 0, EntryOfDirectory = 1, EntryWithoutContact = 2 };
    static constexpr double kDirectoryDelay = 0.5;
    static constexpr qint64 kSearchLimit = 100;

    // For the account's suggestions and directory.
    static std::shared_ptr<RXTokenFieldView> create(const QRectF& frame, const QString& accountId,
                                                    std::shared_ptr<RecipientDirectory> directory);
    ~RXTokenFieldView() override;

    RXTokenField* tokenField() const { return tokenField_.get(); }
    ui::View* separator() const { return separator_.get(); }
    ui::View* contentView() const { return contentView_.get(); }
    ui::TableView* resultsTable() const { return resultsTable_.get(); }
    QStringList tokenTitles() const { return tokenField_->tokenTitles(); }
    const QString& accountId() const { return accountId_; }

    double heightForResultsTable() const { return heightForResultsTable_; }
    void setHeightForResultsTable(double height) { heightForResultsTable_ = height; }
    double adjustedResultsTableHeight() const { return adjustedResultsTableHeight_; }
    // The directory's rows (section 1); nothing when there are none.
    const std::optional<std::vector<EasRecipient>>& directoryResults() const { return directoryResults_; }
    // Local rows + directory rows.
    qsizetype resultsCount() const;
    // The recipient of a row, with its picture and kind.
    EasRecipient recipientAtIndexPath(const ui::IndexPath& indexPath, QByteArray* thumbnail,
                                      EntryType* entryType) const;
    // The search string of the local list (empty without one).
    QString localSearchString() const;
    // A directory search is scheduled or running.
    bool isDirectorySearchPending() const { return galSearch_ != nullptr || directoryScheduled_; }
    ui::PopoverController* popover() const { return popover_.get(); }

    void setSearchResultsVisible(bool visible);
    void cancelInFlightAndPendingGalSearches();
    void performGALLookupOfCurrentSearchString();
    // Runs the typing handler again for the current text (after a rotation).
    void restartSearchOnOrientationChange();
    void scaleDynamicType();

    // RXTokenFieldHostView
    void setResultsTableShown(bool shown) override;

    // FetchResultCellDelegate
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;
    void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView,
                    FetchResultsControllerAndDelegate& controller) override;
    // The same without a list (orientation changes, the view itself).
    void reloadResults();

    // Table
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;
    void popoverControllerWillRepositionPopoverToRect(ui::PopoverController& popover, QRectF& rect,
                                                      ui::View*& view) override;

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setFrame(const QRectF& frame) override;
    void layoutSubviews() override;
    void contentOffsetDidChange() override;

protected:
    RXTokenFieldView(const QRectF& frame, QString accountId, std::shared_ptr<RecipientDirectory> directory);

private:
    void setUp();
    AutoSuggestFetchController* emailAddressController();
    const store::ManagedObjectContextPtr& managedObjectContext();
    void tokenFieldTextDidChange();
    void tokenFieldDidBeginEditing();
    void tokenFieldDidEndEditing();
    void tokenFieldFrameWillChange();
    void tokenFieldFrameDidChange();
    void deleteSuggestionAtIndexPath(const ui::IndexPath& indexPath);
    // The suggestions' popover at the caret; a shown one points at the caret again.
    void presentPopoverAtTokenFieldCaret();
    // Where the popover points, in the field's bounds.
    QRectF popoverAnchorRect() const;
    void dismissPopover();
    void renewContentSize();
    void keyboardWillShow(const QVariantMap& userInfo);
    void keyboardWillHide();

    QString accountId_;
    std::shared_ptr<RecipientDirectory> directory_;
    std::shared_ptr<RXTokenField> tokenField_;
    std::shared_ptr<ui::View> separator_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::TableView> resultsTable_;
    std::shared_ptr<ui::ViewController> tableController_;
    std::shared_ptr<ui::PopoverController> popover_;
    std::unique_ptr<AutoSuggestFetchController> emailAddressController_;
    store::ManagedObjectContextPtr context_;
    std::optional<std::vector<EasRecipient>> directoryResults_;
    std::shared_ptr<AsyncOperationHandle> galSearch_;
    bool directoryScheduled_ = false;
    quint64 searchSequenceNumber_ = 0;
    double heightForResultsTable_ = 0;
    double adjustedResultsTableHeight_ = 0;
    std::vector<fnd::ObserverToken> keyboardObservers_;
};
