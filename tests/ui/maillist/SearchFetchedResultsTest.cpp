// The search bar that filters a list in place, typed into with real keys over a real store: every
// key refetches at once, blanks fetch the whole list, the Search key keeps the filter, Cancel clears
// it, a list set while the bar holds text is filtered at once, the outside delegate hears every event
// but cannot stop a change, and the start and end of a search are told.
#include "MailListTestSupport.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "ui/fetchresults/TableViewFetchResults.h"
#include "ui/folderrefresh/SearchFetchedResultsController.h"

#include <QtWidgets/QLineEdit>

namespace maillist_test {

namespace {

struct RecordingBarDelegate : ui::SearchBarDelegate, SearchStartStopDelegate {
    QStringList events;
    std::optional<bool> shouldChangeTextInRange(ui::SearchBar&, fnd::Range, const QString&) override {
        events << u"shouldChange"_s;
        return false;
    }
    void textDidChange(ui::SearchBar&, const QString& text) override {
        events << (text.isNull() ? u"change:(none)"_s : u"change:"_s + text);
    }
    void searchButtonClicked(ui::SearchBar&) override { events << u"search"_s; }
    void cancelButtonClicked(ui::SearchBar&) override { events << u"cancel"_s; }
    void searchControllerDidStartSearch(SearchFetchedResultsController&) override { events << u"start"_s; }
    void searchControllerDidEndSearch(SearchFetchedResultsController&) override { events << u"end"_s; }
};

} // namespace

class SearchFetchedResults : public MailListFixture {
protected:
    void SetUp() override {
        MailListFixture::SetUp();
        store.add({.subject = u"Quarterly figures"_s, .minutesAgo = 3});
        store.add({.subject = u"Quarterly plan"_s, .minutesAgo = 4});
        store.add({.subject = u"Picnic"_s, .minutesAgo = 5});
        table = std::make_shared<ui::TableView>(QRectF(0, 60, 375, 500));
        itemsView = TableViewFetchResults::create(table.get());
        search = SearchFetchedResultsController::create();
        search->searchBar()->setFrame(QRectF(0, 0, 375, 44));
        add(search->sharedSearchBar());
        add(table);
    }
    std::unique_ptr<MessageFetchController> makeList() {
        auto made = std::make_unique<MessageFetchController>(u"searchFetchedTestCache"_s, store.account,
                                                             store.inbox, itemsView, store.context);
        EXPECT_TRUE(made->performFetch());
        return made;
    }
    void type(const QString& text) { uitest::typeText(search->searchBar()->searchField()->editor(), text); }

    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<TableViewFetchResults> itemsView;
    std::shared_ptr<SearchFetchedResultsController> search;
    std::shared_ptr<RecordingBarDelegate> outside = std::make_shared<RecordingBarDelegate>();
};

TEST_F(SearchFetchedResults, EveryKeyFiltersAtOnceAndTheBarsEventsReachTheDelegates) {
    auto list = makeList();
    search->setFetchController(list.get());
    search->setDelegate(outside);
    search->setSearchDelegate(outside);
    uitest::tap(*search->searchBar()->searchField());
    EXPECT_TRUE(search->searchBar()->showsCancelButton());
    type(u"quar"_s);
    EXPECT_EQ(list->count(), 2) << "no pause before the fetch";
    type(u"terly f"_s);
    EXPECT_EQ(list->count(), 1);
    // The Search key keeps the filter and hides Cancel.
    QTest::keyClick(search->searchBar()->searchField()->editor(), Qt::Key_Return);
    EXPECT_EQ(list->count(), 1);
    EXPECT_FALSE(search->searchBar()->showsCancelButton());
    EXPECT_TRUE(search->searchButtonClicked());
    EXPECT_TRUE(outside->events.contains(u"start"_s));
    EXPECT_TRUE(outside->events.contains(u"change:quarterly f"_s));
    EXPECT_TRUE(outside->events.contains(u"search"_s));
    EXPECT_TRUE(outside->events.contains(u"shouldChange"_s)) << "asked, though its refusal is not followed";

    // A list set while the bar holds text is filtered at once.
    auto second = makeList();
    EXPECT_EQ(second->count(), 3);
    search->setFetchController(second.get());
    EXPECT_EQ(second->count(), 1);

    // Blanks only: the whole list, the delegate told there is no text.
    uitest::tap(*search->searchBar()->searchField());
    search->searchBar()->searchField()->editor()->selectAll();
    type(u"   "_s);
    EXPECT_EQ(second->count(), 3);
    EXPECT_EQ(outside->events.back(), u"change:(none)"_s);
    // Cancel clears the filter and ends editing.
    type(u"pic"_s);
    EXPECT_EQ(second->count(), 1);
    search->cancelButtonClicked(*search->searchBar());
    EXPECT_EQ(search->searchBar()->text(), QString());
    EXPECT_EQ(second->count(), 3);
    EXPECT_EQ(outside->events.mid(outside->events.size() - 2), (QStringList{u"end"_s, u"cancel"_s}));
    search->setFetchController(nullptr);
}

TEST_F(SearchFetchedResults, AClearAfterTheSearchKeyRefusesTheKeyboardOnce) {
    auto list = makeList();
    search->setFetchController(list.get());
    search->setSearchDelegate(outside);
    search->setDelegate(outside);
    uitest::tap(*search->searchBar()->searchField());
    type(u"picnic"_s);
    QTest::keyClick(search->searchBar()->searchField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(search->searchButtonClicked());
    // The clear button, tapped while the bar is not edited, empties it and then asks to begin: the
    // keyboard stays down once and the search ends; the next tap edits.
    testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; });
    window->layoutIfNeeded();
    ui::TextField& field = *search->searchBar()->searchField();
    uitest::tapAt(*window,
                  field.convertRectToView(field.clearButtonRectForBounds(field.bounds()), nullptr).center());
    EXPECT_EQ(search->searchBar()->text(), QString());
    EXPECT_FALSE(search->searchBar()->isFirstResponder());
    EXPECT_TRUE(search->enableEditMode());
    EXPECT_EQ(outside->events.back(), u"end"_s) << outside->events.join(u", "_s).toStdString();
    uitest::tap(field);
    EXPECT_TRUE(search->searchBar()->isFirstResponder());
    EXPECT_EQ(list->count(), 3);
    search->setFetchController(nullptr);
}

} // namespace maillist_test
