// A search bar that filters a list screen's own fetch controller in place: every change of the text
// becomes the list's search string (trimmed, none when blank) and the list fetches again at once;
// there is no pause and no server search. Every bar event goes on to an optional outside delegate
// after this object has handled it, and a second delegate hears when a search starts (editing
// begins on an empty bar) and ends (editing ends on an empty bar).
//
// After the Search key, a change of the text while the bar is not being edited (its clear button)
// refuses the request to begin editing that follows once, so no keyboard comes up; the search ends
// when the bar is empty, and the next tap into the bar edits as usual. Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/ui/SearchBar.h"

#include <QtCore/QPointer>
#include <memory>

class SearchFetchedResultsController;

class SearchStartStopDelegate {
public:
    virtual ~SearchStartStopDelegate() = default;
    virtual void searchControllerDidStartSearch(SearchFetchedResultsController& controller) = 0;
    virtual void searchControllerDidEndSearch(SearchFetchedResultsController& controller) = 0;
};

class SearchFetchedResultsController : public ui::SearchBarDelegate,
                                       public std::enable_shared_from_this<SearchFetchedResultsController> {
public:
    // Made with std::make_shared, then setUp() makes the standard bar with this object as its delegate.
    static std::shared_ptr<SearchFetchedResultsController> create();
    void setUp();

    ui::SearchBar* searchBar() const { return bar_.get(); }
    const std::shared_ptr<ui::SearchBar>& sharedSearchBar() const { return bar_; }
    // Held weakly (the screen owns it); a bar holding text filters the new list at once.
    void setFetchController(FetchResultsControllerAndDelegate* fetchController);
    FetchResultsControllerAndDelegate* fetchController() const { return fetchController_; }
    void setDelegate(const std::weak_ptr<ui::SearchBarDelegate>& delegate) { delegate_ = delegate; }
    void setSearchDelegate(const std::weak_ptr<SearchStartStopDelegate>& delegate) {
        searchDelegate_ = delegate;
    }
    bool searchButtonClicked() const { return searchButtonClicked_; }
    bool enableEditMode() const { return enableEditMode_; }

    std::optional<bool> shouldBeginEditing(ui::SearchBar& searchBar) override;
    void textDidBeginEditing(ui::SearchBar& searchBar) override;
    std::optional<bool> shouldEndEditing(ui::SearchBar& searchBar) override;
    void textDidEndEditing(ui::SearchBar& searchBar) override;
    void textDidChange(ui::SearchBar& searchBar, const QString& searchText) override;
    std::optional<bool> shouldChangeTextInRange(ui::SearchBar& searchBar, fnd::Range range,
                                                const QString& text) override;
    void searchButtonClicked(ui::SearchBar& searchBar) override;
    void bookmarkButtonClicked(ui::SearchBar& searchBar) override;
    void cancelButtonClicked(ui::SearchBar& searchBar) override;
    void resultsListButtonClicked(ui::SearchBar& searchBar) override;
    void selectedScopeButtonIndexDidChange(ui::SearchBar& searchBar, qsizetype selectedScope) override;

private:
    void filter(const QString& text);
    void fetch();
    void tellStart();
    void tellEnd();

    std::shared_ptr<ui::SearchBar> bar_;
    FetchResultsControllerAndDelegate* fetchController_ = nullptr;
    std::weak_ptr<ui::SearchBarDelegate> delegate_;
    std::weak_ptr<SearchStartStopDelegate> searchDelegate_;
    bool searchButtonClicked_ = false;
    bool enableEditMode_ = true;
};
