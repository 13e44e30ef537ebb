// A search display controller: a search bar and a results table over a screen's contents (the
// contents controller), shown while a search is active.
//
// Activation. The search becomes active when the bar begins editing (after the bar's delegate has
// allowed it) or by setActive(true). While active: the contents controller's navigation bar is
// hidden (the bar moves up where it was; a bar inside a scroll view is scrolled into view), the
// bar shows its Cancel button, and the contents below the bar are covered by a dimmed overlay
// while the text is empty (a tap on it ends the search) or by the results table while there is
// text. The results table (made on first use, plain style) shows the results data source and
// delegate; it reloads on every change of the text or the scope unless the delegate says not to,
// and shows "No Results" over itself whenever it has no row at all. Its bottom inset follows the
// keyboard.
//
// Ending. Cancel, a tap on the overlay or setActive(false): the bar gives up the keyboard, its text
// is emptied (without telling the bar's delegate), the Cancel button goes, the table and the
// overlay go and the navigation bar comes back. The Search key only hides the keyboard.
//
// The delegate hears will- and did-begin, will- and did-end (did- on a later turn when animated),
// the table's load and each time it shows and hides. Delegates and data sources are held weakly;
// the controller holds its bar, and whoever makes the controller keeps it. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {

class Label;
class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void willBeginSearch(SearchDisplayController& /*controller*/) {}
    virtual void didBeginSearch(SearchDisplayController& /*controller*/) {}
    virtual void willEndSearch(SearchDisplayController& /*controller*/) {}
    virtual void didEndSearch(SearchDisplayController& /*controller*/) {}
    virtual void didLoadSearchResultsTableView(SearchDisplayController& /*controller*/,
                                               TableView& /*table*/) {}
    virtual void willShowSearchResultsTableView(SearchDisplayController& /*controller*/,
                                                TableView& /*table*/) {}
    virtual void didShowSearchResultsTableView(SearchDisplayController& /*controller*/,
                                               TableView& /*table*/) {}
    virtual void willHideSearchResultsTableView(SearchDisplayController& /*controller*/,
                                                TableView& /*table*/) {}
    virtual void didHideSearchResultsTableView(SearchDisplayController& /*controller*/,
                                               TableView& /*table*/) {}
    // Whether the table reloads for the new text or scope (it does unless told otherwise).
    virtual bool shouldReloadTableForSearchString(SearchDisplayController& /*controller*/,
                                                  const QString& /*searchString*/) {
        return true;
    }
    virtual bool shouldReloadTableForSearchScope(SearchDisplayController& /*controller*/,
                                                 qsizetype /*searchOption*/) {
        return true;
    }
};

class SearchDisplayController : private SearchBarDisplayHooks {
public:
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                            const std::shared_ptr<ViewController>& contentsController);
    ~SearchDisplayController() override;

    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    SearchBar* searchBar() const { return searchBar_.get(); }
    ViewController* searchContentsController() const { return contents_.lock().get(); }

    std::shared_ptr<SearchDisplayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<SearchDisplayDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<TableViewDataSource> searchResultsDataSource() const { return dataSource_.lock(); }
    void setSearchResultsDataSource(const std::weak_ptr<TableViewDataSource>& dataSource);
    std::shared_ptr<TableViewDelegate> searchResultsDelegate() const { return tableDelegate_.lock(); }
    void setSearchResultsDelegate(const std::weak_ptr<TableViewDelegate>& delegate);

    // The results table, made (and the delegate told) on first use.
    TableView* searchResultsTableView();

    bool isActive() const { return active_; }
    void setActive(bool active, bool animated);

    // The overlay over the contents while active with no text (null otherwise).
    View* dimmingView() const;
    // The "No Results" label while the table shows it (null otherwise).
    Label* noResultsLabel() const;

private:
    class ResultsTable;
    void searchBarDidBeginEditing(SearchBar& searchBar) override;
    void searchBarTextDidChange(SearchBar& searchBar) override;
    void searchBarScopeDidChange(SearchBar& searchBar) override;
    void searchBarSearchButtonClicked(SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(SearchBar& searchBar) override;

    // Where the overlay and the table go, and the part of it below the bar they cover.
    View* hostView() const;
    QRectF coveredFrame() const;
    void placeCovers();
    void showResultsForText(bool animated);
    void showTable(bool shown);
    void updateNoResults();
    void keyboardChanged(const QRectF& frame, bool shown);

    std::shared_ptr<SearchBar> searchBar_;
    std::weak_ptr<ViewController> contents_;
    std::weak_ptr<SearchDisplayDelegate> delegate_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<View> dimming_;
    std::shared_ptr<Label> noResults_;
    fnd::ObserverToken keyboardShow_;
    fnd::ObserverToken keyboardHide_;
    QRectF keyboardFrame_;
    // Gone with this object: the calls it queues check it first.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    bool active_ = false;
    bool tableShown_ = false;
    bool hidNavigationBar_ = false;
};

} // namespace ui
