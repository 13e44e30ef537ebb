/*
 * Shows a searchable list of address entries and hands the tapped one to a block or, when no block
 * was given, to the delegate. Typing searches the stored entries at once and starts a delay; when
 * it ends, the directory is asked, its results are inserted as entries and the list is fetched
 * again. The rows, the account and the context belong together: makeRows() sets them up and
 * dropRows() releases them, which is how clearing the text gets rid of the directory's entries. A
 * keystroke, a pick or Cancel ends a pending search.
 */
#include "ui/contacts/GALContactsViewController.h"

#include "activesync/commands/SearchResponse.h"
#include "contacts/AutoSuggestListEntry.h"
#include "contacts/ManagedObjectContact.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactTableCells.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SearchBarUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto kGalCacheName = u"GALContactsViewControllerCacheName";

// The contact rows' height: the name and the address under it whole at every text size.
double galRowHeight() {
    return ContactTableViewCell::rowHeight();
}

} // namespace

GALContactsViewController::GALContactsViewController(ContactSelectedBlock contactSelectedBlock,
                                                     QString superTitleText,
                                                     ContactScreenServicesPtr services)
    : contactSelectedBlock_(std::move(contactSelectedBlock))
    , superTitleText_(std::move(superTitleText))
    , services_(std::move(services)) {
    // The timer fires once per start, and textDidChange() stops and restarts it, so a quick run of
    // keystrokes leads to one directory request, made for the last text.
    searchDelay_.setSingleShot(true);
    searchDelay_.setInterval(kDirectorySearchDelayMilliseconds);
    // The lambda can hold a bare this because the timer is a member: it is destroyed with the
    // screen and cannot fire afterwards.
    QObject::connect(&searchDelay_, &QTimer::timeout, [this] { searchGALForCurrentSearchText(); });
}

GALContactsViewController::GALContactsViewController(QString superTitleText,
                                                     ContactScreenServicesPtr services)
    : GALContactsViewController(ContactSelectedBlock(), std::move(superTitleText), std::move(services)) {}

GALContactsViewController::~GALContactsViewController() {
    cancelGalSearch();
}

std::shared_ptr<GALContactsViewController>
GALContactsViewController::presentRecipientPicker(ui::ViewController& presenter, ContactSelectedBlock picked,
                                                  ContactScreenServicesPtr services) {
    auto picker = std::make_shared<GALContactsViewController>(
        std::move(picked), fnd::localized(u"Choose a recipient"), std::move(services));
    // The navigation gives the picker a bar for its title and Cancel button. The picker is its
    // root, so a pick dismisses the whole sheet rather than popping.
    auto navigation = std::make_shared<AppNavigationController>(picker);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    presenter.presentViewController(navigation, true);
    return picker;
}

// Gives back two values from one lookup: the job title as the result and the name through
// displayName, which may be null when the caller doesn't want it. Both are empty when no contact
// matches the address.
QString GALContactsViewController::jobTitleForEmailAddress(const QString& emailAddress,
                                                           const std::shared_ptr<TKExchangeAccount>& account,
                                                           QString* displayName) {
    const auto contact = ManagedObjectContact::findContactForAccount(account, QString(), emailAddress);
    if (displayName)
        *displayName = contact ? contact->displayName() : QString();
    return contact ? contact->jobTitle() : QString();
}

// ---------------------------------------------------------------- the list

const store::ManagedObjectContextPtr& GALContactsViewController::galManagedObjectContext() {
    // Made on first use and again after dropRows(), so the next makeRows() works in a context that
    // holds none of the earlier unsaved entries.
    if (!context_)
        context_ = ManagedObjectContextUtils::createContext();
    return context_;
}

void GALContactsViewController::makeRows() {
    // The account object is read from this screen's own context. It is looked up only when
    // missing, which is the case on the first call and after dropRows().
    if (!account_)
        account_ =
            TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(galManagedObjectContext());
    // The lambdas below share this copy instead of capturing the screen. The screen owns rows_ and
    // rows_ keeps the lambdas, so a strong hold on the screen would form a cycle that never ends.
    const auto account = account_;
    const auto makeList = [account](FetchResultsControllerAndDelegate::ItemsViewPtr itemsView) {
        auto list = std::make_unique<AutoSuggestFetchController>(
            QString::fromUtf16(kGalCacheName), std::move(itemsView), u"groupBy"_s, 0, account);
        list->setSearchString(QString());
        return list;
    };
    FetchedListDataSource::TableCells cells;
    cells.reuseIdentifier = QString::fromUtf16(ContactTableViewCell::kReuseIdentifier);
    ui::TableView* table = table_.get();
    cells.make = [table] { return ContactTableViewCell::makeCell(table->bounds().width()); };
    // The stored contact goes before the entry. If it is named "Ann Lee" but has no job title, the
    // row shows "Ann Lee" above the address; with a title, the title takes the address's place.
    // Without a stored contact the row shows the entry's own name and address. The contact is
    // looked up each time a cell is configured.
    cells.configure = [account](ui::TableViewCell& cell, const store::ManagedObjectPtr& object) {
        const auto entry = std::dynamic_pointer_cast<AutoSuggestListEntry>(object);
        if (!entry)
            return;
        QString storedName;
        const QString jobTitle = jobTitleForEmailAddress(entry->emailAddress(), account, &storedName);
        ContactTableViewCell::configure(cell, storedName.isEmpty() ? entry->displayName() : storedName,
                                        jobTitle.isEmpty() ? entry->emailAddress() : jobTitle, ui::Image());
        cell.setAccessibilityIdentifier(u"galRow:"_s + entry->emailAddress());
    };
    rows_ = FetchedListDataSource::forTable(*table_, makeList, cells);
    // weak_from_this() gives a usable pointer only once a shared_ptr owns the screen, so
    // makeRows() must not be called from the constructor.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Each section gets one index title, even an empty one, so positions in the index and section
    // numbers stay equal: a touch on title 3 leads to section 3. Leaving out the empty titles
    // would need a real mapping in the second function.
    rows_->setSectionIndex({[weak]() -> QStringList {
                                auto self = std::static_pointer_cast<GALContactsViewController>(weak.lock());
                                QStringList titles;
                                if (self && self->rows_)
                                    for (qsizetype s = 0;
                                         s < qsizetype(self->rows_->list().sections().size()); ++s)
                                        titles << self->sectionHeaderTextForSection(s);
                                return titles;
                            },
                            [](const QString&, qsizetype index) { return index; }});
}

void GALContactsViewController::dropRows() {
    // Released in order of use: the rows work with the account, and the account comes from the
    // context.
    rows_.reset();
    account_.reset();
    context_.reset();
}

// The title is the group of the section's first entry. Missing rows, a section number out of
// range, an empty section or an object of another type all give the empty text, which the header
// methods below take as "no header".
QString GALContactsViewController::sectionHeaderTextForSection(qsizetype section) const {
    if (!rows_)
        return QString();
    const auto sections = rows_->list().sections();
    if (section < 0 || section >= qsizetype(sections.size()) || !sections[size_t(section)] ||
        sections[size_t(section)]->objects.empty())
        return QString();
    const auto entry =
        std::dynamic_pointer_cast<AutoSuggestListEntry>(sections[size_t(section)]->objects.front());
    return entry ? entry->groupBy() : QString();
}

// ---------------------------------------------------------------- view

void GALContactsViewController::loadView() {
    ui::ViewController::loadView();
    ui::View* root = view();
    searchBar_ = SearchBarUtils::stockSearchBarWithDelegate<ui::SearchBar>(weakAs<ui::SearchBarDelegate>());
    searchBar_->setAccessibilityIdentifier(u"galSearchBarIdentifier"_s);
    searchBar_->setFrame(QRectF(0, 0, root->bounds().width(), searchBar_->frame().height()));
    searchBar_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // For a QRectF, bottom() is exactly y plus height. With a search bar 44 high in a view of 600,
    // the table starts at 44 and is 556 high. When the view is resized, the bar keeps its height
    // and the table takes up the difference.
    table_ = std::make_shared<ui::TableView>(QRectF(0, searchBar_->frame().bottom(), root->bounds().width(),
                                                    root->bounds().height() - searchBar_->frame().bottom()));
    table_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    table_->setAccessibilityIdentifier(u"galContactsTableIdentifier"_s);
    table_->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table_->setBackgroundView(nullptr);
    table_->setDelegate(weakAs<ui::TableViewDelegate>());
    table_->setAllowsSelection(true);
    table_->setBackgroundColor(Qt::white);
    table_->setSectionIndexColor(ColorUtils::AppPrimaryActionColor());
    table_->setSectionIndexBackgroundColor(Qt::transparent);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root->addSubview(table_);
    root->addSubview(searchBar_);
}

void GALContactsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setEdgesForExtendedLayout(ui::RectEdgeNone);
    table_->setRowHeight(galRowHeight());
    setTitle(fnd::localized(u"Contacts"));
    navigationItem().setLeftBarButtonItem(nullptr);
    auto cancel = BarButtonItemUtils::cancelButton(
        ui::weakAction(this, &GALContactsViewController::onCancelButtonPressed));
    cancel->setTintColor(ColorUtils::AppPrimaryActionColor());
    navigationItem().setRightBarButtonItem(cancel);
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(true);
    // Needs table_ from loadView(), since the data source is bound to that table.
    makeRows();
    // A failed first fetch is logged and the setup goes on, so the keyboard observers below are
    // still registered.
    if (const fnd::Status fetched = rows_->performFetch(); !fetched)
        TVN_LOG(TVNLOG_ERROR, u"performFetch failed with error.domain=%@, error.code=%ldd",
                fetched.error().domain(), static_cast<long>(fetched.error().code()));
    auto& center = fnd::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserverForName(
        QString::fromUtf16(ui::kKeyboardWillShowNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, [](GALContactsViewController& self, const fnd::Notification& notification) {
            self.keyboardChanged(ui::Keyboard::frameEnd(notification.userInfo), true);
        })));
    observers_.push_back(center.addObserverForName(QString::fromUtf16(ui::kKeyboardWillHideNotification),
                                                   nullptr, fnd::DispatchQueue::main(),
                                                   ui::weakAction(this, [](GALContactsViewController& self) {
                                                       // keyboardChanged() doesn't read the frame when
                                                       // hiding, so an empty rectangle will do.
                                                       self.keyboardChanged(QRectF(), false);
                                                   })));
}

void GALContactsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Repeated on each appearance because the navigation controller is shared, and another screen
    // on its stack may have shown the toolbar in the meantime.
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(true);
}

void GALContactsViewController::scaleDynamicType() {
    // Both heights were stored in the table as plain numbers during setup and don't follow the
    // text size by themselves. They are set again before the reload so that the rows are laid out
    // with the new values.
    table_->setRowHeight(galRowHeight());
    table_->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table_->reloadData();
}

void GALContactsViewController::keyboardChanged(const QRectF& frame, bool shown) {
    ui::EdgeInsets insets = table_->contentInset();
    // A keyboard 300 high over a table that starts at 44 gives a bottom inset of 344; hiding it
    // gives 0. The other three edges are read and put back unchanged.
    insets.bottom = shown ? frame.height() + table_->frame().top() : 0;
    table_->setContentInset(insets);
}

// ---------------------------------------------------------------- table

std::optional<double> GALContactsViewController::heightForHeaderInSection(ui::TableView&, qsizetype section) {
    // Asks for the same text as viewForHeaderInSection(), so a section without a header view also
    // takes up no height.
    return sectionHeaderTextForSection(section).isEmpty() ? 0.0
                                                          : TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View> GALContactsViewController::viewForHeaderInSection(ui::TableView& table,
                                                                            qsizetype section) {
    const QString text = sectionHeaderTextForSection(section);
    return text.isEmpty() ? nullptr : std::make_shared<TableSectionHeader>(&table, text);
}

void GALContactsViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Stopped before the row is read, as directory results would refetch the list while the screen
    // is closing.
    cancelGalSearch();
    const auto entry =
        rows_ ? std::dynamic_pointer_cast<AutoSuggestListEntry>(rows_->objectAtIndexPath(indexPath))
              : nullptr;
    if (!entry || picked_)
        return;
    // One pick per screen: the picker closes at once, so taps that follow add nobody again.
    picked_ = true;
    const EasRecipient recipient(entry->displayName(), entry->emailAddress());
    // The block or delegate may let go of the last outside reference to this screen, and the code
    // after the call still uses it.
    const auto keep = shared_from_this();
    if (contactSelectedBlock_)
        contactSelectedBlock_(recipient);
    else if (const auto delegate = delegate_.lock())
        delegate->didSelectContact(recipient);
    ui::NavigationController* navigation = navigationController();
    // On the stack [other, this] the screen was pushed, so it pops back to the other one. On
    // [this] it is the root, and the whole navigation is dismissed. Without a navigation the
    // screen dismisses itself.
    if (navigation && navigation->viewControllers().size() > 1 &&
        navigation->viewControllers().front().get() != this)
        navigation->popViewControllerAnimated(true);
    else if (navigation)
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void GALContactsViewController::onCancelButtonPressed() {
    // Neither the block nor the delegate is told, so the caller hears nothing of a cancelled pick.
    cancelGalSearch();
    if (ui::NavigationController* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

// ---------------------------------------------------------------- typing and the directory

void GALContactsViewController::textDidChange(ui::SearchBar&, const QString& text) {
    // Stored before anything else because the delayed search and addGALSearchResults() both read
    // the text from here later.
    searchText_ = text;
    // A search still under way was asked for the previous text, so its results no longer fit.
    cancelGalSearch();
    if (text.isEmpty()) {
        // The directory's entries lived in the dropped context.
        dropRows();
        // dropRows() left rows_ null, so the list has to be rebuilt before it can fetch. The new
        // one begins with no search text and shows the stored entries again.
        makeRows();
        (void)rows_->performFetch();
        return;
    }
    rows_->list().setSearchString(text);
    (void)rows_->performFetch();
    searchDelay_.start();
}

// Covers both stages of a search: the delay before the request and the request itself.
bool GALContactsViewController::isDirectorySearchPending() const {
    return searchDelay_.isActive() || galSearch_ != nullptr;
}

void GALContactsViewController::cancelGalSearch() {
    // Stopping the timer ends a search that has not been sent yet; the handle below ends one that
    // has. With neither present the call does nothing, so callers needn't check first.
    searchDelay_.stop();
    if (galSearch_) {
        galSearch_->cancelOperation();
        galSearch_.reset();
    }
}

void GALContactsViewController::searchGALForCurrentSearchText() {
    // Without an account there is no id to search under, and an empty text has nothing to look
    // for.
    if (!account_ || searchText_.isEmpty())
        return;
    const auto keep = shared_from_this();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Error error;
    galSearch_ = services_->directory->lookUp(
        account_->accountId(), searchText_, 0, kDirectorySearchLimit, false,
        [keep](const std::shared_ptr<GalResponse>& response) {
            auto self = std::static_pointer_cast<GALContactsViewController>(keep);
            // Cleared before the answer is examined, so the search counts as finished whatever the
            // answer holds.
            self->galSearch_.reset();
            // Both the response as a whole and its store part must report 1. Otherwise nothing is
            // inserted and the list stays as it is.
            if (response && response->status() == 1 && response->storeStatus() == 1) {
                QList<std::shared_ptr<GalSearchResult>> results;
                // The response can carry other kinds of results; the cast passes over whatever is
                // not a directory person.
                for (const auto& result : response->storeResults())
                    if (auto gal = std::dynamic_pointer_cast<GalSearchResult>(result))
                        results << gal;
                self->addGALSearchResults(results);
            }
        },
        [weak](const fnd::Error&) {
            // A failed search changes nothing on the screen.
            if (auto self = std::static_pointer_cast<GALContactsViewController>(weak.lock()))
                self->galSearch_.reset();
        },
        &error);
    // A null handle is taken as a search that did not start. The stored entries found for the text
    // stay on the screen.
    if (!galSearch_)
        TVN_LOG(TVNLOG_WARNING, u"The directory search could not start: %@", error.localizedDescription());
}

void GALContactsViewController::addGALSearchResults(const QList<std::shared_ptr<GalSearchResult>>& results) {
    // dropRows() clears both, and without them there is neither an owner for new entries nor a
    // list to show them.
    if (!account_ || !rows_)
        return;
    // The address is what an entry is found or inserted by, so a result without one is left out.
    for (const auto& result : results)
        if (result && !result->emailAddress.isEmpty())
            AutoSuggestListEntry::findOrInsertWithEmailAddress(result->emailAddress, result->displayName,
                                                               account_);
    // The fetch has to come after the inserts to pick them up. With 2 stored matches and 3 new
    // directory entries, the list can now show up to 5 rows.
    rows_->list().setSearchString(searchText_);
    (void)rows_->performFetch();
}
