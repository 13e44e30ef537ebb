/*
 * Ties a search bar to a list's fetch controller. Bar events arrive through the delegate methods,
 * which set the list's search string with filter() and then run the query with fetch(), telling
 * the outside delegate in between. Two flags link events that arrive at different times:
 * searchButtonClicked_ remembers that the Search key ended the typing, and enableEditMode_ holds
 * one pending refusal to begin editing. The list and both delegates may be absent at any moment,
 * and events are still handled without them.
 */
#include "ui/folderrefresh/SearchFetchedResultsController.h"

#include "ui/toolkit/SearchBarUtils.h"

std::shared_ptr<SearchFetchedResultsController> SearchFetchedResultsController::create() {
    // setUp() passes weak_from_this() to the bar, which is empty until a shared_ptr owns the
    // object. The setup therefore cannot move into the constructor.
    auto controller = std::make_shared<SearchFetchedResultsController>();
    controller->setUp();
    return controller;
}

void SearchFetchedResultsController::setUp() {
    bar_ = SearchBarUtils::stockSearchBarWithDelegate<ui::SearchBar>(weak_from_this());
    enableEditMode_ = true;
}

// The pointer is raw and tested only for null before use, so the owner must replace it or set null
// here before the list is destroyed. The list being let go keeps its last search string.
void SearchFetchedResultsController::setFetchController(FetchResultsControllerAndDelegate* fetchController) {
    if (fetchController && bar_ && !bar_->text().isEmpty()) {
        fetchController->setSearchString(bar_->text());
        (void)fetchController->performFetch();
    }
    fetchController_ = fetchController;
}

// Sets the string only; the rows do not change until fetch() runs.
void SearchFetchedResultsController::filter(const QString& text) {
    if (fetchController_)
        fetchController_->setSearchString(text);
}

void SearchFetchedResultsController::fetch() {
    if (fetchController_)
        (void)fetchController_->performFetch();
}

void SearchFetchedResultsController::tellStart() {
    if (auto delegate = searchDelegate_.lock())
        delegate->searchControllerDidStartSearch(*this);
}

void SearchFetchedResultsController::tellEnd() {
    if (auto delegate = searchDelegate_.lock())
        delegate->searchControllerDidEndSearch(*this);
}

void SearchFetchedResultsController::textDidBeginEditing(ui::SearchBar& bar) {
    // From here on a change of the text is ordinary typing, so textDidChange() leaves
    // enableEditMode_ alone.
    searchButtonClicked_ = false;
    bar.setShowsCancelButton(true, true);
    if (auto delegate = delegate_.lock())
        delegate->textDidBeginEditing(bar);
    // Going back into a bar that still holds text continues the same search, so no second start is
    // told.
    if (bar.text().isEmpty())
        tellStart();
}

void SearchFetchedResultsController::textDidChange(ui::SearchBar& bar, const QString& searchText) {
    // The text changed after the Search key and before any new editing, so the next
    // shouldBeginEditing() is to be refused.
    if (searchButtonClicked_)
        enableEditMode_ = false;
    const QString trimmed = searchText.trimmed();
    // A blank text becomes a null string, which means no filter: "  abc " filters by "abc", "   "
    // by nothing.
    const QString text = trimmed.isEmpty() ? QString() : trimmed;
    if (auto delegate = delegate_.lock())
        delegate->textDidChange(bar, text);
    filter(text);
    fetch();
}

void SearchFetchedResultsController::searchButtonClicked(ui::SearchBar& bar) {
    filter(bar.text().trimmed().isEmpty() ? QString() : bar.text());
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
    // Stays set until textDidBeginEditing() clears it.
    searchButtonClicked_ = true;
    if (auto delegate = delegate_.lock())
        delegate->searchButtonClicked(bar);
    fetch();
}

void SearchFetchedResultsController::cancelButtonClicked(ui::SearchBar& bar) {
    // The bar is emptied before it gives up focus, so that a textDidEndEditing() which follows
    // finds no text and tells the end of the search.
    bar.setText(QString());
    filter(QString());
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
    if (auto delegate = delegate_.lock())
        delegate->cancelButtonClicked(bar);
    fetch();
}

std::optional<bool> SearchFetchedResultsController::shouldBeginEditing(ui::SearchBar& bar) {
    // An answer from the outside delegate wins and leaves enableEditMode_ as it was, so a pending
    // refusal waits for a later request.
    if (auto delegate = delegate_.lock())
        if (const auto answer = delegate->shouldBeginEditing(bar))
            return answer;
    if (enableEditMode_)
        return true;
    // The refusal holds for one request. Example: "abc", Search key, clear button: this request
    // gets false, the next tap into the bar gets true.
    enableEditMode_ = true;
    // Refused editing brings no textDidEndEditing(), so the end of the search has to be told here.
    if (bar.text().isEmpty())
        tellEnd();
    return false;
}

void SearchFetchedResultsController::textDidEndEditing(ui::SearchBar& bar) {
    if (auto delegate = delegate_.lock())
        delegate->textDidEndEditing(bar);
    // A bar left with text keeps its filter, and the search counts as still going on.
    if (bar.text().isEmpty())
        tellEnd();
}

std::optional<bool> SearchFetchedResultsController::shouldEndEditing(ui::SearchBar& bar) {
    if (auto delegate = delegate_.lock())
        if (const auto answer = delegate->shouldEndEditing(bar))
            return answer;
    return true;
}

// The outside delegate hears of the change but cannot stop it.
std::optional<bool> SearchFetchedResultsController::shouldChangeTextInRange(ui::SearchBar& bar,
                                                                            fnd::Range range,
                                                                            const QString& text) {
    if (auto delegate = delegate_.lock())
        (void)delegate->shouldChangeTextInRange(bar, range, text);
    return true;
}

// This handler and the two below only pass the event on. The search string and the rows stay as
// they are, so a new scope changes the results only if the outside delegate acts on it.
void SearchFetchedResultsController::bookmarkButtonClicked(ui::SearchBar& bar) {
    if (auto delegate = delegate_.lock())
        delegate->bookmarkButtonClicked(bar);
}

void SearchFetchedResultsController::resultsListButtonClicked(ui::SearchBar& bar) {
    if (auto delegate = delegate_.lock())
        delegate->resultsListButtonClicked(bar);
}

void SearchFetchedResultsController::selectedScopeButtonIndexDidChange(ui::SearchBar& bar,
                                                                       qsizetype selectedScope) {
    if (auto delegate = delegate_.lock())
        delegate->selectedScopeButtonIndexDidChange(bar, selectedScope);
}
