// The search bar's delegate, Cancel button, Search key, clear button and scope bar, and the search
// display controller over a list in a navigation controller, all driven by real taps and key
// presses offscreen. Screenshots of the active search (overlay, results, no results) on a phone, a
// tablet and right to left.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace search_display_test {

using namespace ui;

namespace {

struct SearchScreen : ::testing::Test {
    void TearDown() override {
        root.reset();
        window.reset();
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        testsupport::drainMainQueue();
    }
    void show(const std::shared_ptr<ViewController>& controller, const QSizeF& size = QSizeF(375, 667)) {
        window = std::make_shared<Window>(QRectF(QPointF(), size));
        root = controller;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    QLineEdit* editorOf(SearchBar& bar) { return bar.searchField()->editor(); }
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

// Records what a search bar tells its delegate, answering as told.
struct BarRecorder : SearchBarDelegate {
    QStringList calls;
    std::optional<bool> allowBegin;
    QString refused;
    std::optional<bool> shouldBeginEditing(SearchBar&) override {
        calls << u"shouldBegin"_qs;
        return allowBegin;
    }
    void textDidBeginEditing(SearchBar&) override { calls << u"didBegin"_qs; }
    std::optional<bool> shouldEndEditing(SearchBar&) override {
        calls << u"shouldEnd"_qs;
        return std::nullopt;
    }
    void textDidEndEditing(SearchBar&) override { calls << u"didEnd"_qs; }
    void textDidChange(SearchBar&, const QString& text) override { calls << u"text '"_qs + text + u"'"_qs; }
    std::optional<bool> shouldChangeTextInRange(SearchBar&, fnd::Range, const QString& text) override {
        for (QChar c : text)
            if (refused.contains(c))
                return false;
        return std::nullopt;
    }
    void searchButtonClicked(SearchBar&) override { calls << u"search"_qs; }
    void cancelButtonClicked(SearchBar&) override { calls << u"cancel"_qs; }
    void selectedScopeButtonIndexDidChange(SearchBar&, qsizetype scope) override {
        calls << u"scope %1"_qs.arg(scope);
    }
};

const QStringList kFruits = {u"Apple"_qs, u"Apricot"_qs, u"Banana"_qs, u"Cherry"_qs,
                             u"Mango"_qs, u"Orange"_qs,  u"Papaya"_qs, u"Pear"_qs};

// The list under the search: every fruit.
class FruitList : public TableViewController {
public:
    qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return kFruits.size(); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& path) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, u"fruit"_qs);
        cell->textLabel()->setText(kFruits[path.row]);
        return cell;
    }
};

// The search's side: the fruits that hold the text, a hidden filler row on demand (it keeps the
// controller's "No Results" away), and a record of the display controller's calls.
struct Searcher : SearchDisplayDelegate, TableViewDataSource, TableViewDelegate {
    SearchBar* bar = nullptr;
    bool filler = false;
    QStringList calls;
    QStringList picked;
    QStringList matches() const {
        QStringList found;
        for (const QString& fruit : kFruits)
            if (fruit.contains(bar->text(), Qt::CaseInsensitive))
                found << fruit;
        return found;
    }
    qsizetype numberOfSectionsInTableView(TableView&) override { return 2; }
    qsizetype numberOfRowsInSection(TableView&, qsizetype section) override {
        return section == 0 ? matches().size() : (filler ? 1 : 0);
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& path) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, u"result"_qs);
        cell->textLabel()->setText(path.section == 0 ? matches().value(path.row) : QString());
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& path) override {
        return path.section == 1 ? std::optional<double>(0) : std::nullopt;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override {
        picked << matches().value(path.row);
    }
    void willBeginSearch(SearchDisplayController&) override { calls << u"willBegin"_qs; }
    void didBeginSearch(SearchDisplayController&) override { calls << u"didBegin"_qs; }
    void willEndSearch(SearchDisplayController&) override { calls << u"willEnd"_qs; }
    void didEndSearch(SearchDisplayController&) override { calls << u"didEnd"_qs; }
    void didLoadSearchResultsTableView(SearchDisplayController&, TableView&) override { calls << u"load"_qs; }
    void willShowSearchResultsTableView(SearchDisplayController&, TableView&) override {
        calls << u"show"_qs;
    }
    void didHideSearchResultsTableView(SearchDisplayController&, TableView&) override { calls << u"hide"_qs; }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const QString& text) override {
        calls << u"reload '"_qs + text + u"'"_qs;
        return true;
    }
};

} // namespace

// Each user doing reaches the delegate in order; the Search key keeps the bar editing; setting the
// text in code tells nothing; the clear button of a bar not editing empties it first and then asks
// to begin editing; a refused character does not go in; a refused begin keeps the keyboard away.
TEST_F(SearchScreen, TheBarTellsItsDelegateWhatTheUserDoes) {
    show(std::make_shared<ViewController>());
    auto bar = std::make_shared<SearchBar>(QRectF(0, 20, 375, 44));
    auto recorder = std::make_shared<BarRecorder>();
    bar->setDelegate(recorder);
    bar->setPlaceholder(u"Search"_qs);
    bar->setScopeButtonTitles({u"All"_qs, u"From"_qs, u"Subject"_qs});
    bar->setShowsScopeBar(true);
    bar->sizeToFit();
    root->view()->addSubview(bar);
    window->layoutIfNeeded();
    EXPECT_EQ(bar->frame().height(), 88);
    EXPECT_EQ(bar->searchField()->returnKeyType(), ReturnKeyType::Search);

    uitest::tap(*bar->searchField());
    recorder->refused = u"#"_qs;
    uitest::typeText(editorOf(*bar), u"ab#"_qs);
    QTest::keyClick(editorOf(*bar), Qt::Key_Return);
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(recorder->calls, (QStringList{u"shouldBegin"_qs, u"didBegin"_qs, u"text 'a'"_qs,
                                            u"text 'ab'"_qs, u"search"_qs}));
    EXPECT_EQ(bar->text(), u"ab");

    recorder->calls.clear();
    bar->setShowsCancelButton(true, false);
    ASSERT_NE(bar->cancelButton(), nullptr);
    EXPECT_LT(bar->searchField()->frame().right(), bar->cancelButton()->frame().left());
    uitest::tap(*bar->cancelButton());
    View* scope = nullptr;
    for (const auto& view : bar->subviews())
        if (view->accessibilityIdentifier() == u"SearchBarScopeBar")
            scope = view.get();
    ASSERT_NE(scope, nullptr);
    uitest::tapAt(*window, scope->convertPointToView(QPointF(scope->bounds().width() / 2, 14), nullptr));
    bar->setText(u"code"_qs);
    bar->resignFirstResponder();
    EXPECT_EQ(recorder->calls, (QStringList{u"cancel"_qs, u"scope 1"_qs, u"shouldEnd"_qs, u"didEnd"_qs}));

    // Not editing, with text: the clear button shows; tapped, the text goes first.
    recorder->calls.clear();
    ASSERT_NE(bar->searchField()->clearButton(), nullptr);
    uitest::tap(*bar->searchField()->clearButton());
    EXPECT_EQ(recorder->calls, (QStringList{u"text ''"_qs, u"shouldBegin"_qs, u"didBegin"_qs}));
    bar->resignFirstResponder();

    recorder->calls.clear();
    recorder->allowBegin = false;
    uitest::tap(*bar->searchField());
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(recorder->calls, QStringList{u"shouldBegin"_qs});
}

// The display controller over a list in a navigation controller: a tap on the bar activates it
// (navigation bar hidden, Cancel shown, the list dimmed); text brings the results table over the
// list and "No Results" when nothing matches (unless the results keep a hidden row); the Search key
// only hides the keyboard; a tap on the dimmed list, or Cancel, ends the search.
TEST_F(SearchScreen, SearchDisplayControllerActivatesShowsResultsAndEnds) {
    for (const uitest::Look& look : uitest::kPhoneTabletAndRightToLeft) {
        SCOPED_TRACE(look.name().toStdString());
        const uitest::LookSetUp scoped(look);
        auto list = std::make_shared<FruitList>();
        list->setTitle(u"Fruit"_qs);
        auto navigation = std::make_shared<NavigationController>(list);
        show(navigation, look.screenSize());
        auto bar = std::make_shared<SearchBar>(QRectF(0, 0, look.screenSize().width(), 44));
        bar->setPlaceholder(u"Search"_qs);
        list->tableView()->setTableHeaderView(bar);
        auto recorder = std::make_shared<BarRecorder>();
        bar->setDelegate(recorder);
        auto searcher = std::make_shared<Searcher>();
        searcher->bar = bar.get();
        auto display = std::make_shared<SearchDisplayController>(bar, list);
        display->setDelegate(searcher);
        display->setSearchResultsDataSource(searcher);
        display->setSearchResultsDelegate(searcher);
        window->layoutIfNeeded();
        const double barTop = bar->convertPointToView(QPointF(), nullptr).y();
        EXPECT_EQ(barTop, NavigationBar::kHeight);

        uitest::tap(*bar->searchField());
        ASSERT_TRUE(display->isActive());
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        window->layoutIfNeeded();
        EXPECT_EQ(bar->convertPointToView(QPointF(), nullptr).y(), 0);
        ASSERT_NE(bar->cancelButton(), nullptr);
        ASSERT_NE(display->dimmingView(), nullptr);
        const QRectF dimmed =
            display->dimmingView()->convertRectToView(display->dimmingView()->bounds(), nullptr);
        EXPECT_EQ(dimmed, QRectF(0, 44, look.screenSize().width(), look.screenSize().height() - 44));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return searcher->calls.contains(u"didBegin"_qs) && Animation::runningCount() == 0; }));
        if (look.name() == u"phone")
            uitest::saveScreenshot(*window, u"search_display_phone-dimmed"_qs);

        uitest::typeText(editorOf(*bar), u"an"_qs);
        TableView* results = display->searchResultsTableView();
        ASSERT_NE(results->window(), nullptr);
        EXPECT_EQ(display->dimmingView(), nullptr);
        EXPECT_EQ(results->numberOfRowsInSection(0), 3); // Banana, Mango, Orange
        EXPECT_EQ(display->noResultsLabel(), nullptr);
        EXPECT_EQ(results->convertRectToView(results->bounds(), nullptr), dimmed);
        uitest::saveScreenshot(*window, u"search_display_"_qs + look.name());

        // The Search key hides the keyboard; the search stays.
        QTest::keyClick(editorOf(*bar), Qt::Key_Return);
        EXPECT_FALSE(bar->isFirstResponder());
        EXPECT_TRUE(display->isActive());
        EXPECT_NE(bar->cancelButton(), nullptr);
        // A result tapped reaches the results delegate.
        window->layoutIfNeeded();
        TableViewCell* mango = results->cellForRowAtIndexPath(IndexPath::forRowInSection(1, 0));
        ASSERT_NE(mango, nullptr);
        uitest::tap(*mango);
        EXPECT_EQ(searcher->picked, QStringList{u"Mango"_qs});

        // Nothing matches: "No Results"; a hidden filler row keeps it away.
        uitest::tap(*bar->searchField());
        uitest::typeText(editorOf(*bar), u"x"_qs);
        ASSERT_NE(display->noResultsLabel(), nullptr);
        if (look.name() == u"phone")
            uitest::saveScreenshot(*window, u"search_display_phone-no-results"_qs);
        searcher->filler = true;
        results->reloadData();
        EXPECT_EQ(display->noResultsLabel(), nullptr);

        // No text: the dimmed list again; a tap on it ends the search.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(editorOf(*bar), Qt::Key_Backspace);
        EXPECT_EQ(results->window(), nullptr);
        ASSERT_NE(display->dimmingView(), nullptr);
        uitest::tapAt(*window, QPointF(look.screenSize().width() / 2, look.screenSize().height() - 100));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !display->isActive(); }));
        EXPECT_FALSE(navigation->isNavigationBarHidden());
        EXPECT_FALSE(bar->isFirstResponder());
        EXPECT_EQ(bar->cancelButton(), nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return searcher->calls.contains(u"didEnd"_qs); }));
        EXPECT_EQ(searcher->calls,
                  (QStringList{u"willBegin"_qs, u"didBegin"_qs, u"load"_qs, u"reload 'a'"_qs, u"show"_qs,
                               u"reload 'an'"_qs, u"reload 'anx'"_qs, u"reload 'an'"_qs, u"reload 'a'"_qs,
                               u"hide"_qs, u"willEnd"_qs, u"didEnd"_qs}));

        // Again, ended by Cancel: the text goes, the delegate hears Cancel first.
        uitest::tap(*bar->searchField());
        uitest::typeText(editorOf(*bar), u"pe"_qs);
        ASSERT_TRUE(display->isActive());
        recorder->calls.clear();
        uitest::tap(*bar->cancelButton());
        EXPECT_FALSE(display->isActive());
        EXPECT_EQ(bar->text(), u"");
        EXPECT_EQ(recorder->calls.value(0), u"cancel");
        EXPECT_EQ(results->window(), nullptr);
    }
}

} // namespace search_display_test
