/*
 * Runs a search session over another controller's view, with setActive as the hub that begins and
 * ends it. The search bar's events arrive through the private hooks and lead either to setActive
 * or to showResultsForText, which picks between the dimmed cover (no text) and the results table
 * (some text). Both are laid over the host view below the bar, and they are never on view
 * together, since showTable hides one as it shows the other. Row counts are taken again after each
 * reload to keep the empty label right, and keyboard notices, heard only during a session, adjust
 * the table's bottom inset.
 */
#include "platform/ui/SearchDisplayController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QtGui/QMouseEvent>

namespace ui {

namespace {

constexpr double kDuration = 0.3;
const QColor kDimColor(0, 0, 0, 102); // black at 40 %

// The dimmed cover over the contents; a tap on it ends the search (on the next turn: ending
// removes this view, which must not happen inside its own event).
class DimmingCover : public View {
public:
    explicit DimmingCover(std::function<void()> tapped)
        : tapped_(std::move(tapped)) {
        setBackgroundColor(kDimColor);
        setAccessibilityIdentifier(QStringLiteral("SearchDisplayDimmingView"));
    }

protected:
    // Accepting the press keeps it from passing on to the parent view, and makes this view the one
    // that gets the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // Only a release inside the cover counts, so a finger can slide off to call the tap off.
        // The event's position is measured from the view's corner, so the bounds' origin is added
        // first: with an origin of (0, 50), a release at (10, 5) is tested as (10, 55).
        if (bounds().contains(event->position() + bounds().topLeft()))
            fnd::DispatchQueue::main()->async(tapped_);
    }

private:
    std::function<void()> tapped_;
};

} // namespace

// The results table: tells its controller after every reload and batch update, so "No Results"
// follows whatever reloads it (the results data source reloads it too).
class SearchDisplayController::ResultsTable : public TableView {
public:
    // May be empty. The controller's callback captures a bare this, so the controller clears it
    // before it goes; a table held elsewhere can then still reload.
    std::function<void()> dataDidChange;
    void reloadData() override {
        TableView::reloadData();
        if (dataDidChange)
            dataDidChange();
    }
    void endUpdates() override {
        TableView::endUpdates();
        // While an enclosing batch is still open the call is held back, so rows are counted once
        // the outermost batch has closed.
        if (dataDidChange && !isUpdating())
            dataDidChange();
    }
};

// The bar has room for one set of hooks, so attaching here replaces whichever controller was
// attached before. A null bar is accepted, and setActive then does nothing.
SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                                                 const std::shared_ptr<ViewController>& contentsController)
    : searchBar_(std::move(searchBar))
    , contents_(contentsController) {
    if (searchBar_)
        searchBar_->setDisplayHooks(this);
}

SearchDisplayController::~SearchDisplayController() {
    // Another controller may have taken the bar over since; its hooks must stay.
    if (searchBar_ && searchBar_->displayHooks() == this)
        searchBar_->setDisplayHooks(nullptr);
    if (dimming_)
        dimming_->removeFromSuperview();
    if (table_) {
        // The cast holds because table_ is only ever assigned a ResultsTable.
        static_cast<ResultsTable*>(table_.get())->dataDidChange = nullptr;
        table_->removeFromSuperview();
    }
}

void SearchDisplayController::setSearchResultsDataSource(
    const std::weak_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    if (table_)
        table_->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(const std::weak_ptr<TableViewDelegate>& delegate) {
    tableDelegate_ = delegate;
    if (table_)
        table_->setDelegate(delegate);
}

// Whatever data source and delegate were set before the table existed are handed over here. table_
// is assigned before the delegate is told, so a delegate that asks for the table from inside that
// call gets this one and doesn't start a second.
TableView* SearchDisplayController::searchResultsTableView() {
    if (!table_) {
        auto table = std::make_shared<ResultsTable>();
        table->setAccessibilityIdentifier(QStringLiteral("SearchResultsTableView"));
        table->setBackgroundColor(Qt::white);
        table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        table->setDataSource(dataSource_);
        table->setDelegate(tableDelegate_);
        table->dataDidChange = [this] { updateNoResults(); };
        table_ = table;
        if (auto delegate = delegate_.lock())
            delegate->didLoadSearchResultsTableView(*this, *table_);
    }
    return table_.get();
}

View* SearchDisplayController::dimmingView() const {
    return dimming_ && !dimming_->isHidden() ? dimming_.get() : nullptr;
}

Label* SearchDisplayController::noResultsLabel() const {
    // tableShown_ is tested too because hiding the table leaves the label's own hidden flag as it
    // was.
    return tableShown_ && noResults_ && !noResults_->isHidden() ? noResults_.get() : nullptr;
}

// ---------------------------------------------------------------- placing

View* SearchDisplayController::hostView() const {
    // The covers go beside the contents view, in its superview, when it has one, and inside it
    // otherwise. Without loaded contents the bar's superview serves; the result can be null.
    auto contents = contents_.lock();
    if (!contents || !contents->isViewLoaded())
        return searchBar_ ? searchBar_->superview() : nullptr;
    View* view = contents->view();
    return view->superview() ? view->superview() : view;
}

QRectF SearchDisplayController::coveredFrame() const {
    View* host = hostView();
    if (!host)
        return {};
    auto contents = contents_.lock();
    QRectF area = host->bounds();
    if (contents && contents->isViewLoaded() && contents->view()->superview() == host)
        area = contents->view()->frame();
    if (searchBar_ && searchBar_->window() && searchBar_->window() == host->window()) {
        const QRectF bar = searchBar_->convertRectToView(searchBar_->bounds(), host);
        // Only the top edge moves, and never outside the area. With contents from 64 to 480 and
        // the bar's bottom at 108, the covers run from 108 to 480; a bar scrolled up to end at 20
        // leaves the top at 64.
        area.setTop(std::clamp(bar.bottom(), area.top(), area.bottom()));
    }
    return area;
}

void SearchDisplayController::placeCovers() {
    View* host = hostView();
    if (!host)
        return;
    // Pending layout has to settle first, since the frame below is read from where the bar and the
    // contents now stand.
    host->layoutIfNeeded();
    const QRectF area = coveredFrame();
    if (dimming_) {
        if (dimming_->superview() != host)
            host->addSubview(dimming_);
        dimming_->setFrame(area);
    }
    if (table_ && tableShown_) {
        if (table_->superview() != host)
            host->addSubview(table_);
        table_->setFrame(area);
    }
}

void SearchDisplayController::showTable(bool shown) {
    // Leaving early when nothing changes keeps the delegate's show and hide calls to one pair for
    // each real change.
    if (shown == tableShown_)
        return;
    TableView* table = searchResultsTableView();
    auto delegate = delegate_.lock();
    if (shown) {
        if (delegate)
            delegate->willShowSearchResultsTableView(*this, *table);
        // Set before placeCovers, which skips a table that isn't marked as shown.
        tableShown_ = true;
        placeCovers();
        table->setHidden(false);
        updateNoResults();
        if (delegate)
            delegate->didShowSearchResultsTableView(*this, *table);
    } else {
        if (delegate)
            delegate->willHideSearchResultsTableView(*this, *table);
        tableShown_ = false;
        table->removeFromSuperview();
        if (delegate)
            delegate->didHideSearchResultsTableView(*this, *table);
    }
    if (dimming_)
        dimming_->setHidden(tableShown_);
}

void SearchDisplayController::showResultsForText(bool reload) {
    if (!active_ || !searchBar_)
        return;
    const QString text = searchBar_->text();
    if (text.isEmpty()) {
        showTable(false);
        return;
    }
    TableView* table = searchResultsTableView();
    auto delegate = delegate_.lock();
    // A delegate that refuses the reload still gets the table shown, with the rows it already has.
    // Reloading comes before showing, so the new rows are in place when the table appears.
    if (reload && (!delegate || delegate->shouldReloadTableForSearchString(*this, text)))
        table->reloadData();
    showTable(true);
    // showTable returns at once if the table was already up, so the label is brought up to date
    // here as well.
    updateNoResults();
}

void SearchDisplayController::updateNoResults() {
    if (!table_)
        return;
    // Rows are summed over the sections, so a table with sections but no rows still counts as
    // empty.
    qsizetype rows = 0;
    for (qsizetype section = 0; section < table_->numberOfSections(); ++section)
        rows += table_->numberOfRowsInSection(section);
    const bool show = tableShown_ && rows == 0;
    if (show && !noResults_) {
        noResults_ = std::make_shared<Label>();
        noResults_->setText(QStringLiteral("No Results"));
        noResults_->setFont(Font::boldSystemFontOfSize(20));
        noResults_->setTextColor(QColor(0x99, 0x99, 0x99));
        noResults_->setTextAlignment(TextAlignment::Center);
        noResults_->setAccessibilityIdentifier(QStringLiteral("SearchDisplayNoResultsLabel"));
    }
    if (!noResults_)
        return;
    if (show) {
        if (noResults_->superview() != table_.get())
            table_->addSubview(noResults_);
        // In the middle of what the keyboard leaves of the table.
        const QRectF b = table_->bounds();
        // The label is 44 high, hence the 22. With bounds 400 high and a bottom inset of 216, 184
        // stays visible and the label starts 70 down, centred at 92. Under 44 visible it stays at
        // the top.
        const double visible = b.height() - table_->contentInset().bottom;
        noResults_->setFrame(QRectF(b.left(), b.top() + std::max(0.0, visible / 2 - 22), b.width(), 44));
    }
    noResults_->setHidden(!show);
}

void SearchDisplayController::keyboardChanged(const QRectF& frame, bool shown) {
    keyboardFrame_ = shown ? frame : QRectF();
    if (!table_)
        return;
    EdgeInsets insets = table_->contentInset();
    insets.bottom = 0;
    if (shown && table_->window()) {
        // The table's rectangle is taken into window coordinates to meet the keyboard's frame. A
        // table ending at 480 with the keyboard's top at 264 gets an inset of 216; one that ends
        // above the keyboard gets 0. The other insets are kept.
        const QRectF tableInWindow = table_->convertRectToView(table_->bounds(), nullptr);
        insets.bottom = std::max(0.0, tableInWindow.bottom() - frame.top());
    }
    table_->setContentInset(insets);
    updateNoResults();
}

// ---------------------------------------------------------------- activity

void SearchDisplayController::setActive(bool active, bool animated) {
    // Asking for the present state is harmless, so a second queued tap on the cover, or Cancel
    // with no search running, ends here.
    if (active == active_ || !searchBar_)
        return;
    const std::shared_ptr<View> keepBar = searchBar_;
    auto delegate = delegate_.lock();
    auto contents = contents_.lock();
    NavigationController* navigation = contents ? contents->navigationController() : nullptr;
    if (active) {
        if (delegate)
            delegate->willBeginSearch(*this);
        // Set before the bar is touched: showResultsForText needs it, and a begin-editing event
        // arriving from now on won't start the search again.
        active_ = true;
        if (navigation && !navigation->isNavigationBarHidden()) {
            navigation->setNavigationBarHidden(true, animated);
            // Remembers that this search hid the navigation bar, so that ending doesn't reveal one
            // that was hidden beforehand.
            hidNavigationBar_ = true;
        }
        searchBar_->setShowsCancelButton(true, animated);
        if (auto* scroll = searchBar_->firstSuperviewOfKind<ScrollView>())
            scroll->scrollRectToVisible(searchBar_->convertRectToView(searchBar_->bounds(), scroll), false);
        // The cover queues a copy of this callback, which can run after the controller has gone;
        // the weak life_ is what tells it so.
        dimming_ = std::make_shared<DimmingCover>([this, life = std::weak_ptr<int>(life_)] {
            if (!life.expired())
                setActive(false, true);
        });
        dimming_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Comes after the navigation bar is hidden and the bar scrolled, because both can move the
        // bar that the covers are measured from.
        placeCovers();
        if (animated) {
            dimming_->setAlpha(0);
            Animation(kDuration).alpha(*dimming_, 1).start();
        }
        auto& center = fnd::NotificationCenter::defaultCenter();
        keyboardShow_ = center.addObserverForName(
            QString::fromUtf16(kKeyboardWillShowNotification), nullptr, nullptr,
            [this](const fnd::Notification& n) { keyboardChanged(Keyboard::frameEnd(n.userInfo), true); });
        keyboardHide_ =
            center.addObserverForName(QString::fromUtf16(kKeyboardWillHideNotification), nullptr, nullptr,
                                      [this](const fnd::Notification&) { keyboardChanged({}, false); });
        // A keyboard that was up before the observers were added has already sent its notice, so
        // its frame is read directly.
        if (Keyboard::isVisible())
            keyboardChanged(Keyboard::frame(), true);
        // A bar that already holds text goes straight to the results table.
        showResultsForText(true);
    } else {
        if (delegate)
            delegate->willEndSearch(*this);
        // Cleared first, so bar events set off by the steps below find no active search.
        // showResultsForText would now return early, which is why showTable is called directly.
        active_ = false;
        searchBar_->resignFirstResponder();
        searchBar_->setText(QString());
        showTable(false);
        // Moving the pointer out makes dimmingView() null at once and lets a new search make its
        // own cover while this one fades. The animation's callback holds the old view until it is
        // removed.
        if (auto dimming = std::move(dimming_)) {
            dimming->setUserInteractionEnabled(false); // fading, it takes no touch
            if (animated)
                Animation(kDuration).alpha(*dimming, 0).start([dimming](bool) {
                    dimming->removeFromSuperview();
                });
            else
                dimming->removeFromSuperview();
        }
        keyboardShow_.reset();
        keyboardHide_.reset();
        // Takes the keyboard's inset off the table and, as the table is no longer shown, hides the
        // label.
        keyboardChanged({}, false);
        searchBar_->setShowsCancelButton(false, animated);
        if (hidNavigationBar_ && navigation)
            navigation->setNavigationBarHidden(false, animated);
        hidNavigationBar_ = false;
    }
    // The did- calls come once the change is on screen: a later turn when animated.
    auto told = [this, active, life = std::weak_ptr<int>(life_)] {
        // A queued call is dropped if the state has changed since: a begin followed by an end
        // before the queue runs finds active_ false, and didBeginSearch isn't sent.
        if (life.expired() || active != active_)
            return;
        if (auto current = delegate_.lock()) { // the delegate then, which may have changed
            if (active)
                current->didBeginSearch(*this);
            else
                current->didEndSearch(*this);
        }
    };
    if (animated)
        fnd::DispatchQueue::main()->async(told);
    else
        told();
}

// ---------------------------------------------------------------- the bar's events

void SearchDisplayController::searchBarDidBeginEditing(SearchBar&) {
    if (!active_)
        setActive(true, true);
}

void SearchDisplayController::searchBarTextDidChange(SearchBar&) {
    showResultsForText(true);
}

void SearchDisplayController::searchBarScopeDidChange(SearchBar& searchBar) {
    // With no table up there is nothing to refresh; the next text change reloads under the new
    // scope.
    if (!active_ || !tableShown_)
        return;
    auto delegate = delegate_.lock();
    if (!delegate || delegate->shouldReloadTableForSearchScope(*this, searchBar.selectedScopeButtonIndex()))
        searchResultsTableView()->reloadData();
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar& searchBar) {
    // The bar stays first responder on the Search key, so the keyboard is let go here; the search
    // and its results stay.
    if (active_)
        searchBar.resignFirstResponder();
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar&) {
    setActive(false, true);
}

} // namespace ui
