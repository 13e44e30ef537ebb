/*
 * Turns typing in a recipient field into a list of suggestions and a tapped suggestion into a
 * token. The field's control events drive it: a text change runs the account's own fetch at once
 * and schedules a directory lookup, and both end in reloadResults, which reloads the table and
 * decides whether it shows. emailAddressController_ holds the local rows together with the current
 * search string, directoryResults_ the directory's rows, and searchSequenceNumber_ ties an answer
 * to the typing that asked for it. The list's entries live in context_, so the list is dropped
 * before that context is reset. Size and place come last, through setSearchResultsVisible on the
 * phone and the popover on the tablet.
 */
#include "ui/compose/RXTokenFieldView.h"

#include "activesync/engine/AsyncRequests.h"
#include "contacts/AutoSuggestListEntry.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"

#include <QtCore/QUuid>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Names the delayed lookup. Scheduling and cancelling must use this same name, or a keystroke
// would leave the earlier lookup pending.
const QString kDirectorySearchName = u"performGALLookupOfCurrentSearchString"_s;
// The suggestions' popover on the tablet.
constexpr QSizeF kPopoverSize(400, 400);

// The typed text without the field's placeholder and white space.
QString trimmedSearchText(const QString& text) {
    // The marks are removed before trimming, because white space beside a mark only becomes
    // leading or trailing once the mark is gone. A field that holds nothing but marks and blanks
    // thus gives an empty string, which the typing handler takes as no search.
    QString copy = text;
    copy.remove(kRXTokenFieldNothingTyped)
        .remove(kRXTokenFieldTokenSelected)
        .remove(kRXTokenFieldRightToLeftMark);
    return copy.trimmed();
}

// A suggestion row at the default text size.
constexpr double kDefaultRowHeight = 64;

// 64 points at the default text size; with smaller text shrunk with the body text, never under 44.
// With larger text (where that scale keeps the default height) the row grows as much as the name's
// and the address's lines grow, so both show whole with the room around them they have at the
// default size.
double rowHeight() {
    // The floor of 44 applies to the scaled height alone: a scale result of 40 gives 44, one of 50
    // stays 50.
    const double shrunk = std::max(
        44.0, FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(
                  FontUtils::helveticaNeueBody(), QString::fromUtf16(DynamicTypeBody), kDefaultRowHeight));
    const QString titleCategory = QString::fromUtf16(DynamicTypeHeadline);
    const QString detailCategory = QString::fromUtf16(DynamicTypeCaption1);
    const double lines = TableViewCellDynamicType::
        heightForCellWithDefaultHeightStyleTitleFontTitleTypeCategoryDetailFontDetailTypeCategory(
            kDefaultRowHeight, ui::TableViewCellStyle::Subtitle,
            FontDynamicType::defaultFontForTypeCategory(FontUtils::helveticaNeueLightHeadline(),
                                                        titleCategory),
            titleCategory,
            FontDynamicType::defaultFontForTypeCategory(FontUtils::helveticaNeueCaption1(), detailCategory),
            detailCategory);
    // The measured lines win only when they need more than the default. Lines of 80 give a row of
    // 80; lines of 64 or less fall back to the scaled height, so the row can still shrink with
    // small text.
    return lines > kDefaultRowHeight ? lines : shrunk;
}

} // namespace

// ---- AutoSuggestListCell ----

AutoSuggestListCell::AutoSuggestListCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, QString::fromUtf16(kReuseIdentifier)) {}

// Cells are reused, so each call sets the text, picture, callback, offset and accessory afresh,
// with empty values too. Skipping one of them for an empty value would let the previous row's
// content show through.
void AutoSuggestListCell::configureWithDisplayName(const QString& displayName, const QString& emailAddress,
                                                   const QString& searchString,
                                                   const QByteArray& thumbnailData, double deleteButtonOffset,
                                                   std::function<void()> deleteButtonCallback) {
    // A nameless entry shows its address as the title. The same title is handed on to the contact
    // cell's configuration, so both agree on what the first line says.
    const QString title = !displayName.isEmpty() ? displayName : emailAddress;
    textLabel()->setText(title);
    textLabel()->setTextColor(ColorUtils::galSearchTextLabelTextColor());
    textLabel()->setFont(FontUtils::helveticaNeueLightHeadline());
    TableViewCellUtils::configureAsContactCell(*this, title, emailAddress, searchString, 1);
    auto selected = std::make_shared<ui::View>();
    selected->setBackgroundColor(ColorUtils::galSearchSelectedTableCellColor());
    setSelectedBackgroundView(selected);
    imageView()->setImage(thumbnailData.isEmpty() ? ui::Image() : ui::Image::imageWithData(thumbnailData));
    deleteCallback_ = std::move(deleteButtonCallback);
    deleteOffset_ = deleteButtonOffset;
    // The callback decides about the button: without one the accessory is cleared, though the
    // button itself is kept for a later row. It is made once per cell, and its action reads
    // deleteCallback_ when pressed, so it acts for the row the cell shows now.
    if (deleteCallback_) {
        if (!deleteButton_) {
            deleteButton_ = ButtonUtils::accessoryViewDeleteButtonWithTarget(
                ui::weakAction(this, [](AutoSuggestListCell& cell) { cell.onDeleteButtonPressed(); }));
            deleteButton_->setAccessibilityLabel(fnd::localized(u"Delete"_s));
        }
        setAccessoryView(deleteButton_);
    } else {
        setAccessoryView(nullptr);
    }
}

void AutoSuggestListCell::onDeleteButtonPressed() {
    // The method is public and can be called on a cell without a callback, hence the test.
    if (deleteCallback_)
        deleteCallback_();
}

// The base pass runs first because the shift starts from the place the accessory has after it. The
// offset is subtracted, so a positive one moves the button left, and the -12 that
// cellForRowAtIndexPath passes moves it 12 points to the right.
void AutoSuggestListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    if (auto accessory = accessoryView()) {
        QRectF frame = accessory->frame();
        frame.moveLeft(frame.x() - deleteOffset_);
        accessory->setFrame(frame);
    }
    // Half the width as radius makes a square picture round. It is taken after the base pass, when
    // the picture's frame is laid out.
    if (!imageView()->image().isNull()) {
        imageView()->setCornerRadius(imageView()->frame().width() / 2);
    }
}

// ---- RXTokenFieldView ----

std::shared_ptr<RXTokenFieldView> RXTokenFieldView::create(const QRectF& frame, const QString& accountId,
                                                           std::shared_ptr<RecipientDirectory> directory) {
    // Construction takes two steps because setUp calls shared_from_this and weak_from_this, which
    // work only once a shared_ptr owns the object. The constructor is protected, so make_shared
    // could not reach it and callers have to come through here.
    std::shared_ptr<RXTokenFieldView> view(new RXTokenFieldView(frame, accountId, std::move(directory)));
    view->setUp();
    return view;
}

RXTokenFieldView::RXTokenFieldView(const QRectF& frame, QString accountId,
                                   std::shared_ptr<RecipientDirectory> directory)
    : ui::ScrollView(frame)
    , accountId_(std::move(accountId))
    , directory_(std::move(directory)) {}

RXTokenFieldView::~RXTokenFieldView() {
    // No name is given here, unlike in cancelInFlightAndPendingGalSearches, so the cancelling is
    // not limited to the directory lookup.
    fnd::MainLoop::cancelPreviousPerformRequests(this);
    if (galSearch_)
        galSearch_->cancelOperation();
    if (popover_)
        popover_->dismissPopoverAnimated(false);
}

void RXTokenFieldView::setUp() {
    // Builds the views from the top down, each placed by the bottom of the field. The field's
    // handlers are attached before it is added, so they can run while the views below are still
    // null.
    const double width = frame().width();
    tokenField_ = std::make_shared<RXTokenField>(QRectF(0, 0, width, 42));
    tokenField_->accountId = accountId_;
    tokenField_->addAction(ui::ControlEventEditingDidBegin,
                           ui::weakAction(this, &RXTokenFieldView::tokenFieldDidBeginEditing));
    tokenField_->addAction(ui::ControlEventEditingDidEnd,
                           ui::weakAction(this, &RXTokenFieldView::tokenFieldDidEndEditing));
    tokenField_->addAction(ui::ControlEventEditingChanged,
                           ui::weakAction(this, &RXTokenFieldView::tokenFieldTextDidChange));
    tokenField_->addAction(kRXTokenFieldControlEventFrameWillChange,
                           ui::weakAction(this, &RXTokenFieldView::tokenFieldFrameWillChange));
    tokenField_->addAction(kRXTokenFieldControlEventFrameDidChange,
                           ui::weakAction(this, &RXTokenFieldView::tokenFieldFrameDidChange));
    addSubview(tokenField_);

    // Read after the field was added, since adding it can lay it out anew. If it keeps its height
    // of 42, the line goes to 42 and the content and the table start at 43.
    const double bottom = tokenField_->frame().bottom();
    separator_ = std::make_shared<ui::View>(QRectF(0, bottom, width, ui::Screen::mainScreen().hairline()));
    separator_->setBackgroundColor(QColor::fromRgbF(224.0 / 255, 224.0 / 255, 224.0 / 255));
    addSubview(separator_);
    contentView_ = std::make_shared<ui::View>(
        QRectF(0, bottom + 1, width, std::max(0.0, frame().height() - bottom - 1)));
    contentView_->setBackgroundColor(Qt::transparent);
    addSubview(contentView_);

    resultsTable_ =
        std::make_shared<ui::TableView>(QRectF(0, bottom + 1, width, 10), ui::TableViewStyle::Plain);
    if (DeviceUtils::iPad()) {
        // The controller's view starts at the screen's size: it is given the popover's size before
        // the table fills it, else the popover's smaller box would squeeze the table to nothing.
        tableController_ = std::make_shared<ui::ViewController>();
        ui::View* content = tableController_->view();
        content->setFrame(QRectF(QPointF(), kPopoverSize));
        resultsTable_->setFrame(content->bounds());
        resultsTable_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        content->addSubview(resultsTable_);
    } else {
        // On the phone the table is a subview of this view and starts hidden; setResultsTableShown
        // unhides it. The keyboard is observed only in this branch, because the room it leaves is
        // not used for the popover.
        resultsTable_->setSeparatorColor(QColor::fromRgbF(0.85, 0.85, 0.85));
        resultsTable_->setHidden(true);
        addSubview(resultsTable_);
        auto& center = fnd::NotificationCenter::defaultCenter();
        // This closure holds a plain this pointer, so it may run only behind the check in guarded.
        // The observers get a weak pointer because a strong one inside the closure would keep the
        // view alive for as long as the closure exists.
        const auto show = [this](const fnd::Notification& notification) {
            keyboardWillShow(notification.userInfo);
        };
        std::weak_ptr<View> weak = weak_from_this();
        const auto guarded = [weak, show](const fnd::Notification& notification) {
            if (weak.lock())
                show(notification);
        };
        keyboardObservers_.push_back(
            center.addObserverForName(QString::fromUtf16(ui::kKeyboardWillShowNotification), nullptr,
                                      fnd::DispatchQueue::main(), guarded));
        // Handled like the keyboard's appearance: a keyboard that changes its height while it is
        // up changes the room for the table as well.
        keyboardObservers_.push_back(center.addObserverForName(u"UIKeyboardWillChangeFrameNotification"_s,
                                                               nullptr, fnd::DispatchQueue::main(), guarded));
        keyboardObservers_.push_back(center.addObserverForName(
            QString::fromUtf16(ui::kKeyboardWillHideNotification), nullptr, fnd::DispatchQueue::main(),
            [weak](const fnd::Notification&) {
                if (auto self = std::static_pointer_cast<RXTokenFieldView>(weak.lock()))
                    self->keyboardWillHide();
            }));
    }
    // shared_from_this yields a pointer to the base View, which is unrelated to the table's
    // interfaces. The pointer therefore goes down to this class first and then up to the interface
    // wanted.
    const auto self = std::static_pointer_cast<RXTokenFieldView>(shared_from_this());
    resultsTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    resultsTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    resultsTable_->setTableFooterView(std::make_shared<ui::View>());
    resultsTable_->setBackgroundColor(ColorUtils::AppBackgroundColor());
    resultsTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    resultsTable_->setRowHeight(64);
    resultsTable_->registerCellFactory(QString::fromUtf16(AutoSuggestListCell::kReuseIdentifier),
                                       [] { return std::make_shared<AutoSuggestListCell>(); });
    // The table and the content view were added after the field and the line, so without this they
    // would lie over them wherever their frames overlap.
    bringSubviewToFront(tokenField_.get());
    bringSubviewToFront(separator_.get());
    renewContentSize();
}

const store::ManagedObjectContextPtr& RXTokenFieldView::managedObjectContext() {
    // Made on first use and then kept for the life of the view. Later code rolls it back or resets
    // it but does not replace it, so the account lookups and the list share one context.
    if (!context_)
        context_ = ManagedObjectContextUtils::createContext();
    return context_;
}

AutoSuggestFetchController* RXTokenFieldView::emailAddressController() {
    // Null is a normal result: without an account there is no list, and the next call looks for
    // the account again. Callers have to test the pointer. The UUID gives each new list a cache
    // name of its own, so a rebuilt list does not share its predecessor's.
    if (!emailAddressController_) {
        const auto account = TKExchangeAccount::findWithAccountId(accountId_, managedObjectContext());
        if (!account)
            return nullptr;
        emailAddressController_ = std::make_unique<AutoSuggestFetchController>(
            u"rxTokenFieldCacheName"_s + QUuid::createUuid().toString(QUuid::WithoutBraces), nullptr,
            QString(), kSearchLimit, account);
        emailAddressController_->setCellDelegate(std::static_pointer_cast<FetchResultCellDelegate>(
            std::static_pointer_cast<RXTokenFieldView>(shared_from_this())));
    }
    return emailAddressController_.get();
}

QString RXTokenFieldView::localSearchString() const {
    // Reads the member and not the creating accessor, so asking for the text never builds a list.
    // Without a list the string is empty, which also stops a directory lookup.
    return emailAddressController_ ? emailAddressController_->searchString() : QString();
}

qsizetype RXTokenFieldView::resultsCount() const {
    // Rows of both sections count, so directory people alone are enough to keep the suggestions
    // open.
    const qsizetype local = emailAddressController_ ? emailAddressController_->count() : 0;
    return local + (directoryResults_ ? qsizetype(directoryResults_->size()) : 0);
}

// ---- Typing and the directory ----

void RXTokenFieldView::tokenFieldTextDidChange() {
    const QString search = trimmedSearchText(tokenField_->text());
    // Runs for empty text as well, before anything else changes. It also drops the directory rows
    // found for the previous text, so the reload below shows local rows alone until a new answer
    // comes.
    cancelInFlightAndPendingGalSearches();
    AutoSuggestFetchController* list = emailAddressController();
    if (!search.isEmpty()) {
        if (list) {
            list->setSearchString(search);
            if (const fnd::Status fetched = list->performFetch(); !fetched)
                TVN_LOG(TVNLOG_ERROR, u"The suggestions could not be fetched: %@",
                        fetched.error().description());
        }
        // The local rows show at once, while the directory waits for kDirectoryDelay. Typing "an"
        // and then "ann" within that half second sends one lookup, for "ann".
        reloadResults();
        directoryScheduled_ = true;
        std::weak_ptr<View> weak = weak_from_this();
        fnd::MainLoop::performAfterDelay(this, kDirectorySearchName, kDirectoryDelay, [weak] {
            if (auto self = std::static_pointer_cast<RXTokenFieldView>(weak.lock())) {
                // Cleared before the lookup starts, so that from here on isDirectorySearchPending
                // depends on galSearch_ alone.
                self->directoryScheduled_ = false;
                self->performGALLookupOfCurrentSearchString();
            }
        });
    } else if (list) {
        // With the text gone the list gets an empty search string, and reloadResults reads that
        // string back to hide the suggestions. The rollback drops unsaved changes in the shared
        // context before the list is fetched again.
        list->setSearchString(QString());
        managedObjectContext()->rollback();
        (void)list->performFetch();
        reloadResults();
    }
}

void RXTokenFieldView::cancelInFlightAndPendingGalSearches() {
    // Withdraws the lookup still waiting, cancels the one running and forgets the directory's
    // rows. It does not reload the table; that is left to the caller.
    fnd::MainLoop::cancelPreviousPerformRequests(this, kDirectorySearchName);
    directoryScheduled_ = false;
    if (galSearch_)
        galSearch_->cancelOperation();
    galSearch_.reset();
    // Covers an answer that arrives in spite of the cancelling. A search begun at number 4 carries
    // 4 in its closures; after this line the view holds 5, the two differ and the answer is
    // ignored.
    ++searchSequenceNumber_;
    directoryResults_.reset();
}

void RXTokenFieldView::performGALLookupOfCurrentSearchString() {
    const quint64 sequence = searchSequenceNumber_;
    // The text comes from the local list and not from the field, so both sections answer the same
    // trimmed string. With no list or no text there is nothing to ask for.
    const QString search = localSearchString();
    if (search.isEmpty() || !directory_)
        return;
    std::weak_ptr<View> weak = weak_from_this();
    galSearch_ = directory_->searchDirectory(
        accountId_, search, kSearchLimit,
        [weak, sequence](const RecipientDirectory::SearchAnswer& answer) {
            auto self = std::static_pointer_cast<RXTokenFieldView>(weak.lock());
            if (!self)
                return;
            if (self->searchSequenceNumber_ != sequence) {
                TVN_LOG(TVNLOG_INFO, u"GAL search completed with new sequence number - ignoring this search");
                self->directoryResults_.reset();
                return;
            }
            self->directoryResults_.reset();
            // Unless both status values are 1 and people came back, directoryResults_ stays
            // without a value. If people came but all were filtered out, it holds an empty vector
            // instead, which is why the header methods test for both.
            if (answer.status == 1 && answer.storeStatus == 1 && !answer.people.empty()) {
                std::vector<EasRecipient> people;
                const auto account =
                    TKExchangeAccount::findWithAccountId(self->accountId_, self->managedObjectContext());
                for (const RecipientDirectory::Person& person : answer.people) {
                    // The alias stands in for a missing address. A person with neither is left
                    // out, since a token made from that row would have no address.
                    const QString address =
                        !person.emailAddress.isEmpty() ? person.emailAddress : person.alias;
                    if (address.isEmpty())
                        continue;
                    // The lookup covers the account's entries by address and is not given the
                    // typed text, so a person can be left out here even when section 0 does not
                    // show that entry. If there is no account, or the lookup returns no value, the
                    // person is kept.
                    const auto known =
                        account ? AutoSuggestListEntry::findAllWithEmailAddresses({address}, account)
                                : std::nullopt;
                    if (known && !known->empty())
                        continue;
                    people.emplace_back(person.displayName, address);
                }
                self->directoryResults_ = std::move(people);
            }
            self->reloadResults();
            self->galSearch_.reset();
        },
        [weak, sequence](const fnd::Error& error) {
            auto self = std::static_pointer_cast<RXTokenFieldView>(weak.lock());
            if (!self)
                return;
            // An overtaken search leaves the newer one's state alone.
            if (self->searchSequenceNumber_ != sequence)
                return;
            self->directoryResults_.reset();
            self->galSearch_.reset();
            TVN_LOG(TVNLOG_ERROR, u"Failed to fetch attendee details with error %@", error.description());
        });
}

void RXTokenFieldView::restartSearchOnOrientationChange() {
    // Counts as a keystroke: a running directory search is cancelled, its rows go, and the wait of
    // half a second starts again.
    tokenFieldTextDidChange();
}

// ---- Rows ----

EasRecipient RXTokenFieldView::recipientAtIndexPath(const ui::IndexPath& indexPath, QByteArray* thumbnail,
                                                    EntryType* entryType) const {
    // Maps a row to its source. With 3 local rows, section 0 row 1 is the list's second entry and
    // section 1 row 0 the first directory person. With no local rows, section 0 row 2 also reads
    // the directory, as its third person. A row outside the directory's range gives an empty
    // recipient. The two out parameters may be null.
    const qsizetype local = emailAddressController_ ? emailAddressController_->count() : 0;
    if (indexPath.section == 1 || local == 0) {
        if (thumbnail)
            thumbnail->clear();
        if (entryType)
            *entryType = EntryOfDirectory;
        if (directoryResults_ && indexPath.row >= 0 && indexPath.row < qsizetype(directoryResults_->size()))
            return (*directoryResults_)[size_t(indexPath.row)];
        return {};
    }
    const auto entry = std::dynamic_pointer_cast<AutoSuggestListEntry>(
        emailAddressController_->objectAtIndexPath(fnd::IndexPath{0, indexPath.row}));
    // Returns without touching the out parameters, so callers should give them starting values.
    if (!entry)
        return {};
    if (thumbnail)
        *thumbnail = entry->thumbnailData();
    if (entryType)
        *entryType = entry->isLinkedToContact() ? EntryOfContact : EntryWithoutContact;
    return EasRecipient(entry->displayName(), entry->emailAddress());
}

qsizetype RXTokenFieldView::numberOfSectionsInTableView(ui::TableView&) {
    // The number stays at two even when a section is empty, so section 1 means the directory
    // throughout. An empty section has no rows and its header has no height.
    return 2;
}

qsizetype RXTokenFieldView::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    if (section == 0)
        return emailAddressController_ ? emailAddressController_->count() : 0;
    return directoryResults_ ? qsizetype(directoryResults_->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> RXTokenFieldView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) {
    QByteArray thumbnail;
    // This starting value carries no delete button, so a row whose entry cannot be read does not
    // get one.
    EntryType type = EntryOfDirectory;
    const EasRecipient recipient = recipientAtIndexPath(indexPath, &thumbnail, &type);
    // The field's delegate is asked first and may supply its own cell; a null answer leads to the
    // standard one.
    if (auto delegate = tokenField_->tokenDelegate())
        if (auto cell = delegate->tokenFieldResultsTableViewCellForRepresentedObject(*tokenField_, tableView,
                                                                                     recipient))
            return cell;
    auto cell = std::dynamic_pointer_cast<AutoSuggestListCell>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(
            QString::fromUtf16(AutoSuggestListCell::kReuseIdentifier), indexPath));
    if (!cell)
        cell = std::make_shared<AutoSuggestListCell>();
    std::function<void()> remove;
    // Only entries linked to no contact can be deleted from the list; contact rows and directory
    // rows leave the callback empty.
    if (type == EntryWithoutContact) {
        // The row's place is looked up when the button is pressed.
        std::weak_ptr<View> weakView = weak_from_this();
        // The cell stores this callback, so a strong pointer to the cell inside it would be a
        // cycle that never frees either.
        std::weak_ptr<View> weakCell = cell;
        remove = [weakView, weakCell] {
            auto self = std::static_pointer_cast<RXTokenFieldView>(weakView.lock());
            auto row = std::static_pointer_cast<ui::TableViewCell>(weakCell.lock());
            if (!self || !row)
                return;
            if (const auto path = self->resultsTable_->indexPathForCell(row.get()))
                self->deleteSuggestionAtIndexPath(*path);
        };
    }
    cell->configureWithDisplayName(recipient.displayName(), recipient.emailAddress(), localSearchString(),
                                   QByteArray(), -12, std::move(remove));
    return cell;
}

std::optional<double> RXTokenFieldView::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) {
    if (auto delegate = tokenField_->tokenDelegate())
        if (auto height = delegate->tokenFieldResultsTableViewHeightForRowAtIndexPath(*tokenField_, tableView,
                                                                                      indexPath))
            return height;
    // Worked out on each call and not stored, so a reload after a change of text size is enough to
    // give the rows their new height.
    return rowHeight();
}

std::optional<double> RXTokenFieldView::heightForHeaderInSection(ui::TableView&, qsizetype section) {
    // setSearchResultsVisible adds the same 32 when it sums up the rows; the two numbers have to
    // change together.
    return section == 1 && directoryResults_ && !directoryResults_->empty() ? 32.0 : 0.0;
}

std::shared_ptr<ui::View> RXTokenFieldView::viewForHeaderInSection(ui::TableView& tableView,
                                                                   qsizetype section) {
    if (section != 1 || !directoryResults_ || directoryResults_->empty())
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, fnd::localized(u"COMPANY DIRECTORY"_s));
}

void RXTokenFieldView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Taken as a copy first, because the steps below throw away both places it could have come
    // from: the directory rows and the local list.
    const EasRecipient recipient = recipientAtIndexPath(indexPath, nullptr, nullptr);
    tokenField_->addToken(std::make_shared<RXToken>(recipient.displayName(), recipient));
    cancelInFlightAndPendingGalSearches();
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The list goes before the context is reset, as its entries belong to that context. The next
    // keystroke builds a new one.
    emailAddressController_.reset();
    managedObjectContext()->reset();
    setSearchResultsVisible(false);
}

void RXTokenFieldView::deleteSuggestionAtIndexPath(const ui::IndexPath& indexPath) {
    if (!emailAddressController_)
        return;
    // Expects the path of a local row: the section is replaced by 0 and only the row is used.
    const auto entry = emailAddressController_->objectAtIndexPath(fnd::IndexPath{0, indexPath.row});
    if (entry) {
        // The deletion is saved in a context of its own, so nothing pending in the view's context
        // is saved with it. A managed object belongs to one context, so the entry is looked up
        // again there by its ID.
        const auto worker = ManagedObjectContextUtils::createContext();
        fnd::Error error;
        if (const auto same = worker->existingObjectWithID(entry->objectID(), &error)) {
            worker->deleteObject(same);
            if (const fnd::Status saved = worker->save(); !saved)
                TVN_LOG(TVNLOG_ERROR, u"The suggestion could not be deleted: %@",
                        saved.error().description());
        }
    }
    // Must be read before the list is dropped, since the string lives in it. The new list gets it
    // back, and the reset context makes its fetch read from the store again.
    const QString search = localSearchString();
    emailAddressController_.reset();
    managedObjectContext()->reset();
    if (AutoSuggestFetchController* list = emailAddressController()) {
        list->setSearchString(search);
        (void)list->performFetch();
    }
    reloadResults();
    // Asked again without the delay. The deleted address no longer counts as known, so that person
    // may now appear among the directory's rows.
    performGALLookupOfCurrentSearchString();
}

// ---- Showing ----

void RXTokenFieldView::configureCell(QObject*, const store::ManagedObjectPtr&,
                                     FetchResultsControllerAndDelegate&) {}

void RXTokenFieldView::reloadData(FetchResultsItemsViewInsertDeleteMove*,
                                  FetchResultsControllerAndDelegate&) {
    reloadResults();
}

void RXTokenFieldView::reloadResults() {
    // The table is reloaded even without focus, but its visibility is left alone then, so a change
    // in the store does not open suggestions over a field nobody is typing in.
    resultsTable_->reloadData();
    if (!tokenField_->isFirstResponder())
        return;
    if (resultsCount() == 0)
        setSearchResultsVisible(false);
    else
        setSearchResultsVisible(!localSearchString().isEmpty());
}

void RXTokenFieldView::setSearchResultsVisible(bool visible) {
    // The tablet needs none of the sizes below: the popover has a fixed size and this view keeps
    // its frame.
    if (DeviceUtils::iPad()) {
        if (visible)
            presentPopoverAtTokenFieldCaret();
        else
            dismissPopover();
        return;
    }
    // The room the lifted view may cover is the owner's height less the keyboard's. Where no
    // keyboard notice came (a desktop has no on-screen keyboard) nothing covers the owner's height.
    // The view holds the field, its line and the table under the line: it covers its room exactly
    // while the suggestions show, else it is the field and its line; without a room it is as tall
    // as the rows need.
    const double room =
        adjustedResultsTableHeight_ > 20 ? adjustedResultsTableHeight_ : heightForResultsTable_;
    // Example for the room above: an owner's height of 500 and a keyboard of 216 leave 284, which
    // is used. If only 20 or less were left, the whole 500 would count.
    const QPointF origin = resultsTable_->frame().topLeft();
    double height = 0;
    if (room > 20) {
        // With a room of 284 and a field 42 high, the view is 284 tall while the suggestions show
        // and 43 otherwise.
        height = visible ? room : tokenField_->frame().height() + 1;
    } else {
        // Without a room the rows set the height. With the table at 43, two local rows, one
        // directory row and rows of 64, that is 43 + 32 + 3 * 64 = 267.
        height = origin.y() + (directoryResults_ && !directoryResults_->empty() ? 32 : 0);
        for (qsizetype section = 0; section < 2; ++section)
            height += rowHeight() * double(numberOfRowsInSection(*resultsTable_, section));
    }
    QRectF own = frame();
    own.setHeight(height);
    // Names the base class on purpose of effect: this class's own setFrame would size the content
    // view by its own rule and lay out the field and the line again. The frames that depend on the
    // height are set right below instead.
    ui::View::setFrame(own);
    // What is left under the table's top: 284 - 43 = 241 while showing, and 43 - 43 = 0 when
    // closed, so a closed table takes no height.
    const double below = std::max(0.0, height - origin.y());
    contentView_->setFrame(QRectF(contentView_->frame().topLeft(), QSizeF(own.width(), below)));
    resultsTable_->setFrame(QRectF(origin, QSizeF(own.width(), below)));
    tokenField_->setResultsModeEnabled(visible);
}

void RXTokenFieldView::setResultsTableShown(bool shown) {
    // Reloaded before it is unhidden, so rows from an earlier search do not appear first.
    if (shown)
        resultsTable_->reloadData();
    resultsTable_->setHidden(!shown);
}

QRectF RXTokenFieldView::popoverAnchorRect() const {
    // In right-to-left layout the caret is mirrored: in a view 320 wide a caret at 50 lands at
    // 270, and the rectangle runs from 260 to 280 around it. A line height of 22.3 gives 23 + 4 =
    // 27 points; one of 14 would give 18 and is raised to 20.
    const QPointF caret = tokenField_->tokenCaret();
    const double x =
        DeviceRTLSupport::layoutDirectionNeedRTL() ? frame().width() - caret.x() - 10 : caret.x();
    // As tall as the typed line, at least 20 points: at a large text size the arrow pointed into the
    // text being typed.
    const double height = std::max(20.0, std::ceil(tokenField_->font().lineHeight()) + 4);
    return QRectF(x, caret.y(), 20, height);
}

void RXTokenFieldView::presentPopoverAtTokenFieldCaret() {
    if (popover_) {
        // Showing already: it points at the caret again, wherever the field has gone.
        popover_->presentPopoverFromRect(popoverAnchorRect(), *tokenField_, ui::PopoverArrowDirectionUp,
                                         false);
        return;
    }
    // A popover_ that is set means one is showing, so it is made anew for each showing and let go
    // on dismissal. The controller with the table inside is reused.
    popover_ = std::make_shared<ui::PopoverController>(tableController_);
    popover_->setPopoverContentSize(kPopoverSize);
    popover_->setDelegate(std::static_pointer_cast<ui::PopoverControllerDelegate>(
        std::static_pointer_cast<RXTokenFieldView>(shared_from_this())));
    resultsTable_->reloadData();
    popover_->presentPopoverFromRect(popoverAnchorRect(), *tokenField_, ui::PopoverArrowDirectionUp, false);
}

void RXTokenFieldView::dismissPopover() {
    if (!popover_)
        return;
    // The member is emptied before the dismissal, so code that runs during it already finds no
    // popover. The local pointer keeps the object alive until the call returns.
    const auto popover = std::move(popover_);
    popover->dismissPopoverAnimated(false);
}

void RXTokenFieldView::popoverControllerWillRepositionPopoverToRect(ui::PopoverController&, QRectF& rect,
                                                                    ui::View*& view) {
    // The rectangle is in the field's coordinates, so the view has to be set along with it.
    rect = popoverAnchorRect();
    view = tokenField_.get();
}

void RXTokenFieldView::popoverControllerDidDismissPopover(ui::PopoverController&) {
    // Without this a directory answer still on its way would reach reloadResults and open the
    // popover the user has just closed.
    cancelInFlightAndPendingGalSearches();
    popover_.reset();
}

// ---- Keyboard ----

void RXTokenFieldView::keyboardWillShow(const QVariantMap& userInfo) {
    // Only the height of the converted rectangle is used. With no owner's height set the result is
    // negative, for example 0 - 216, and setSearchResultsVisible then goes by the rows. An open
    // list is sized again at once.
    const QRectF keyboard = convertRectFromView(ui::Keyboard::frameEnd(userInfo), nullptr);
    adjustedResultsTableHeight_ = heightForResultsTable_ - keyboard.height();
    if (tokenField_->isResultsModeEnabled())
        setSearchResultsVisible(true);
}

void RXTokenFieldView::keyboardWillHide() {
    // Nothing is laid out here; the regained room counts the next time setSearchResultsVisible
    // runs.
    adjustedResultsTableHeight_ = heightForResultsTable_;
}

// ---- Editing ----

void RXTokenFieldView::tokenFieldDidBeginEditing() {
    directoryResults_.reset();
    // Uses the member directly, so gaining focus does not build a list. One left from before is
    // emptied, so editing does not begin with the rows of an old search.
    if (emailAddressController_ && !emailAddressController_->searchString().isEmpty()) {
        emailAddressController_->setSearchString(QString());
        (void)emailAddressController_->performFetch();
    }
    managedObjectContext()->rollback();
    directoryResults_.reset();
    resultsTable_->reloadData();
}

void RXTokenFieldView::tokenFieldDidEndEditing() {
    // Comes first so that no lookup is left to report to a field that has lost focus. Dropping the
    // list also forgets the search string; the next text change makes a new list.
    cancelInFlightAndPendingGalSearches();
    managedObjectContext()->rollback();
    emailAddressController_.reset();
    if (DeviceUtils::iPad())
        dismissPopover();
}

// ---- Layout ----

void RXTokenFieldView::setFrame(const QRectF& frame) {
    // The base takes the frame even before setUp has made the field; the rest needs the subviews.
    ui::ScrollView::setFrame(frame);
    if (!tokenField_)
        return;
    const double width = frame.width();
    QRectF line = separator_->frame();
    // The line is inset by 10 points on each side, so a width of 320 gives a line of 300. In a
    // view narrower than 20 the width stops at 0.
    separator_->setFrame(QRectF(10, line.y(), std::max(0.0, width - 20), line.height()));
    const double fieldBottom = tokenField_->frame().bottom();
    contentView_->setFrame(QRectF(contentView_->frame().x(), contentView_->frame().y(), width,
                                  std::max(0.0, frame.height() - fieldBottom)));
    tokenField_->setFrame(
        QRectF(tokenField_->frame().topLeft(), QSizeF(width, tokenField_->frame().height())));
    // The row lays its field out on every layout pass, the window's turn among them: the
    // suggestions stay and point at the caret again (closing them here lost them until the next
    // keystroke).
    if (DeviceUtils::iPad() && popover_)
        presentPopoverAtTokenFieldCaret();
    // Follows the content view's new frame, from which the size is calculated.
    renewContentSize();
    setNeedsLayout();
}

void RXTokenFieldView::layoutSubviews() {
    // The tablet leaves after the base pass because its table lies in the popover's view and is
    // sized by its autoresizing mask.
    ui::ScrollView::layoutSubviews();
    if (!tokenField_ || DeviceUtils::iPad())
        return;
    // The table, under the field's line, reaches the view's bottom edge as far as it is scrolled.
    const double room = frame().height() - (resultsTable_->frame().top() - contentOffset().y());
    // With a height of 284 and the table at 43, the table gets 241, or 261 once scrolled by 20. A
    // room between -1 and 0 is rounded up to 0; at -1 or less the table keeps its height.
    if (room > -1) {
        QRectF table = resultsTable_->frame();
        table.setHeight(std::max(0.0, room));
        resultsTable_->setFrame(table);
    }
}

void RXTokenFieldView::contentOffsetDidChange() {
    // The table's height depends on the scroll offset, so scrolling has to ask for a new layout
    // pass.
    setNeedsLayout();
}

void RXTokenFieldView::renewContentSize() {
    // One point more than the content's bottom. As setUp lays it out, a view 200 tall has content
    // ending at 200 and a content size of 201.
    setContentSize(QSizeF(frame().width(), contentView_->frame().bottom() + 1));
}

void RXTokenFieldView::tokenFieldFrameWillChange() {
    // The field lays itself out (and reports it) when it is added, before the views under it exist.
    if (!separator_ || !contentView_ || !resultsTable_)
        return;
    // Uses the field's frame as it stands when the event arrives. A field grown from 42 to 84 puts
    // the line at 84 and the content at 85, and on the phone the table too. Only the tops move
    // here; heights stay as they were.
    const double bottom = tokenField_->frame().bottom();
    QRectF line = separator_->frame();
    line.moveTop(bottom);
    separator_->setFrame(line);
    if (!DeviceUtils::iPad()) {
        QRectF table = resultsTable_->frame();
        table.moveTop(bottom + 1);
        resultsTable_->setFrame(table);
    }
    QRectF content = contentView_->frame();
    content.moveTop(bottom + 1);
    contentView_->setFrame(content);
}

void RXTokenFieldView::tokenFieldFrameDidChange() {
    // The event can also arrive during setUp, before there is a content view to measure.
    if (contentView_)
        renewContentSize();
}

bool RXTokenFieldView::becomeFirstResponder() {
    // Focus belongs to the field, and reloadResults asks the field for it, so the view passes the
    // request on and returns the field's answer.
    return tokenField_->becomeFirstResponder();
}

bool RXTokenFieldView::resignFirstResponder() {
    // Both give up focus, but the result reported is the field's.
    ui::ScrollView::resignFirstResponder();
    return tokenField_->resignFirstResponder();
}

void RXTokenFieldView::scaleDynamicType() {
    // The reload makes the table ask for the row heights again, which rowHeight then works out for
    // the new text size.
    tokenField_->setFont(FontDynamicType::scaledPointSizeForTypeCategory(
        FontUtils::helveticaNeueBody(), QString::fromUtf16(DynamicTypeBody)));
    resultsTable_->reloadData();
}
