// The mail list's search typed with real keys against the real server (SOGo on loopback): mail sent
// to alice with python3's smtplib is found by the plain free-text mailbox search, listed under "MORE
// RESULTS", and the rows stored under the search's identifier are the rows shown. A swiped server
// result offers only Reply, Reply All and Forward, the same mail's local row (synced before) the
// whole sheet, and cancelling either sheet closes the swiped row of the results, in the four looks.
//
// SOGo answers scoped queries ("Subject:", "From:", "read:", the to/cc/bcc form) with nothing, so
// those are played on the scripted ActiveSync stand-in (tests/peers/eas_stub), not the real
// server: it records each Search request, and the test reads the query the scope bar's taps sent.
#include "../maillist/MailListDriving.h"
#include "ControllerTestSupport.h"
#include "MailListTestServices.h"
#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/folderrefresh/ServerSearchController.h"
#include "ui/maillist/MessageCell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/maillist/MessageSearchDisplayController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/SwipeRows.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace mailsearch_sogo_test {

using namespace Qt::StringLiterals;

namespace {

// The search of a list shown in a window, driven with taps and keys.
struct SearchDriver {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MessageFolderViewController> list;
    std::shared_ptr<ui::NavigationController> navigation;

    void show(const QString& accountId, const QString& folderId,
              const store::ManagedObjectContextPtr& context,
              std::shared_ptr<FolderSyncService> syncService = testsupport::accountControllerFolderSync(),
              QSizeF size = QSizeF(375, 667)) {
        window = std::make_shared<ui::Window>(QRectF(QPointF(), size));
        window->makeKeyAndVisible();
        list = std::make_shared<MessageFolderViewController>(
            accountId, testsupport::withMailListModel({}, context, std::move(syncService)));
        list->setFolderId(folderId);
        navigation = std::make_shared<AppNavigationController>(list);
        if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
            // The tablet's list stands in the split view's first column beside the message pane.
            auto pane = std::make_shared<ui::ViewController>();
            list->setMessageViewController(pane);
            window->setRootViewController(
                AppSplitViewController::create(navigation, std::make_shared<AppNavigationController>(pane)));
        } else {
            window->setRootViewController(navigation);
        }
        window->layoutIfNeeded();
    }
    void close() {
        if (list && list->messageSearchDisplayController())
            list->messageSearchDisplayController()->searchDisplayController().setActive(false, false);
        list.reset();
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    MessageSearchDisplayController& search() { return *list->messageSearchDisplayController(); }
    ui::SearchBar& bar() { return *search().searchBar(); }
    ui::TableView& results() { return *search().tableView(); }
    void type(const QString& text) {
        uitest::tap(*bar().searchField());
        uitest::typeText(bar().searchField()->editor(), text);
        window->layoutIfNeeded();
    }
    void tapScope(qsizetype index) {
        std::function<ui::SegmentedControl*(ui::View&)> find = [&](ui::View& view) -> ui::SegmentedControl* {
            for (const auto& child : view.subviews()) {
                if (auto* control = dynamic_cast<ui::SegmentedControl*>(child.get()))
                    return control;
                if (auto* found = find(*child))
                    return found;
            }
            return nullptr;
        };
        ui::SegmentedControl* control = find(bar());
        ASSERT_TRUE(control);
        const QRectF frame = control->convertRectToView(control->bounds(), nullptr);
        const double width = frame.width() / double(bar().scopeButtonTitles().size());
        uitest::tapAt(*window, QPointF(frame.left() + width * (double(index) + 0.5), frame.center().y()));
    }
    // The object of a row of the results (section 1 local, 2 the server's).
    store::ManagedObjectPtr resultAt(qsizetype section, qsizetype row) {
        FetchResultsControllerAndDelegate* rows = section == SearchDisplayAndDelegate::kLocalSection
                                                      ? search().localFetchController()
                                                      : search().serverFetchController();
        return rows ? rows->objectAtIndexPath({section, row}) : nullptr;
    }
    QStringList serverSubjects() {
        QStringList subjects;
        for (qsizetype row = 0; row < results().numberOfRowsInSection(2); ++row) {
            results().scrollToRowAtIndexPath({2, row}, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            if (auto* cell = dynamic_cast<MessageCell*>(results().cellForRowAtIndexPath({2, row})))
                subjects << cell->subject();
        }
        return subjects;
    }
    bool waitForAnswer() {
        return testsupport::waitUntil(
            [&] {
                testsupport::drainMainQueue();
                ServerSearchController* server = search().serverSearchController();
                return server && !server->searchUid().isEmpty() &&
                       (server->searchStatus() == ServerSearchController::Complete ||
                        server->searchStatus() == ServerSearchController::Failed);
            },
            60);
    }
};

// No sync of the list's folder: the cases look at the searches only (and a background sync left
// running would keep the test process from ending).
class NoSync : public FolderSyncService {
public:
    bool isFolderBeingSynced(const QString&, const QString&) const override { return false; }
    bool syncFolderContent(const QString&, const QString&, fnd::Error*) override { return true; }
};

} // namespace

class MailSearchSogo : public sogomail::InboxWithDownloadsTest {
protected:
    MailSearchSogo()
        : InboxWithDownloadsTest(u"vqsearch-"_s) {}
    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        Settings::setOrganizeByThread(false);
    }
    void TearDown() override {
        driver.close();
        InboxWithDownloadsTest::TearDown();
    }
    SearchDriver driver;
};

TEST_F(MailSearchSogo, FreeTextMailboxSearchFindsSentMailAndShowsWhatItStored) {
    sogomail::mailboxTool({u"deliver"_s, tag, u"2"_s});
    // On the server before the search is typed.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return sogomail::mailboxTool({u"state"_s, tag}).count(tag.toUtf8()) >= 2;
        },
        60));
    // The search asks the server itself: no sync of the list's folder runs beside it.
    driver.show(accountId, inboxId, stack()->managedObjectContext(), std::make_shared<NoSync>());
    driver.type(tag);
    ASSERT_TRUE(driver.waitForAnswer());
    ServerSearchController* server = driver.search().serverSearchController();
    ASSERT_EQ(server->searchStatus(), ServerSearchController::Complete)
        << server->lastError().description().toStdString();
    QStringList shown = driver.serverSubjects();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{tag + u" 1"_s, tag + u" 2"_s}));
    // The rows stored under the search's identifier are the rows shown.
    const auto stored = testsupport::querySqliteFile(
        storePath(), u"SELECT subject FROM MessageItem WHERE searchUID = '%1' ORDER BY subject"_s.arg(
                         server->searchUid()));
    ASSERT_TRUE(stored);
    QStringList storedSubjects;
    for (const auto& row : *stored)
        storedSubjects << row[0];
    EXPECT_EQ(storedSubjects, shown);
    uitest::saveScreenshot(*driver.window, u"mail_search_sogo_found"_s);
}

TEST_F(MailSearchSogo, ASwipedServerResultOffersOnlyReplyAndForwardALocalRowTheWholeSheet) {
    // Two recipients, so that Reply All is offered.
    sogomail::mailboxTool({u"deliver"_s, tag, u"1"_s, u"--cc"_s, u"Bob <bob@example.test>"_s});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return sogomail::mailboxTool({u"state"_s, tag}).count(tag.toUtf8()) >= 1;
        },
        60));
    // Its copy synced into the store is the search's local row.
    fnd::Error error;
    bool synced = false;
    testsupport::runOffMainThread(
        [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
    ASSERT_TRUE(synced) << error.description().toStdString();

    struct Case {
        const char* name;
        qsizetype section;
        bool searchResult;
        QStringList titles;
    };
    const Case cases[] = {
        {"server",
         SearchDisplayAndDelegate::kServerSection,
         true,
         {u"Reply"_s, u"Reply All"_s, u"Forward"_s}},
        {"local",
         SearchDisplayAndDelegate::kLocalSection,
         false,
         {u"Reply"_s, u"Reply All"_s, u"Forward"_s, u"Flag"_s, u"Mark As Read"_s, u"Move"_s, u"Delete"_s}},
    };
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        uitest::LookSetUp setUp(look);
        driver.show(accountId, inboxId, stack()->managedObjectContext(), std::make_shared<NoSync>(),
                    look.screenSize());
        driver.type(tag);
        ASSERT_TRUE(driver.waitForAnswer());
        ASSERT_EQ(driver.search().serverSearchController()->searchStatus(), ServerSearchController::Complete);
        ASSERT_EQ(driver.results().numberOfRowsInSection(SearchDisplayAndDelegate::kLocalSection), 1);
        ASSERT_EQ(driver.results().numberOfRowsInSection(SearchDisplayAndDelegate::kServerSection), 1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto object = driver.resultAt(c.section, 0);
            const auto message = std::dynamic_pointer_cast<MessageItem>(object);
            ASSERT_TRUE(message);
            EXPECT_EQ(message->subject(), tag + u" 1"_s);
            EXPECT_EQ(std::dynamic_pointer_cast<MessageItemSearchResult>(object) != nullptr, c.searchResult);
            maillist_driving::swipeRow(*driver.window, driver.results(), 0, c.section);
            CustomActionSheet* sheet = maillist_driving::shownSheet(*driver.window);
            ASSERT_TRUE(sheet);
            EXPECT_EQ(maillist_driving::sheetTitles(*driver.window), c.titles);
            const QRectF swiped = driver.results().convertRectToView(
                driver.results().rectForRowAtIndexPath({c.section, 0}), nullptr);
            if (const auto popover = sheet->popoverController()) {
                // On the tablet the popover stands at the swiped row of the results.
                const QRectF box =
                    popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
                EXPECT_TRUE(box.top() <= swiped.bottom() && box.bottom() >= swiped.top())
                    << "popover " << box.top() << "-" << box.bottom() << ", row " << swiped.top() << "-"
                    << swiped.bottom();
                EXPECT_TRUE(driver.window->bounds().contains(box));
            }
            uitest::saveScreenshot(*driver.window, u"mail_search_sogo_swiped_%1_%2"_s.arg(
                                                       QString::fromLatin1(c.name), look.name()));
            // Cancelled: the swiped row of the results closes again.
            if (sheet->hasCancelButton())
                maillist_driving::tapSheet(*driver.window, QString());
            else
                uitest::tapAt(*driver.window, QPointF(driver.window->frame().width() - 40,
                                                      driver.window->frame().height() - 40));
            CellActionSwipeGesture* gesture = driver.search().cellActionSwipeGesture();
            ASSERT_TRUE(gesture);
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return !maillist_driving::shownSheet(*driver.window) && !gesture->indexPath() &&
                       ui::Animation::runningCount() == 0;
            })) << "the swiped row stayed open";
        }
        driver.close();
    }
}

// ---------------------------------------------------------------- scoped queries on the stand-in

class MailSearchStandIn : public controllertestsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        Settings::setOrganizeByThread(false);
    }
    void TearDown() override {
        driver.close();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        ControllerTest::TearDown();
    }
    static easstub::Reply emptyReply() {
        return controllertestsupport::wbxmlTemplateReply(u"Search"_s,
                                                         u"activesync_controller/search-reply.xml"_s,
                                                         {{u"STATUS"_s, u"1"_s},
                                                          {u"STORESTATUS"_s, u"1"_s},
                                                          {u"RESULTS"_s, QString()},
                                                          {u"RANGE"_s, u"0-0"_s},
                                                          {u"TOTAL"_s, u"0"_s}});
    }
    // The query text of each Search the stand-in received.
    static QStringList queries() {
        QStringList found;
        for (const auto& request : controllertestsupport::received(u"Search"_s)) {
            const QString xml = testsupport::wbxmlToXml(request.body).value_or(QString());
            const qsizetype open = xml.indexOf(u"<FreeText>"_s);
            const qsizetype close = xml.indexOf(u"</FreeText>"_s);
            QString query = open >= 0 && close > open ? xml.mid(open + 10, close - open - 10) : xml;
            found << query.replace(u"&quot;"_s, u"\""_s);
        }
        return found;
    }
    SearchDriver driver;
};

TEST_F(MailSearchStandIn, ScopeTapsSendQuotedScopedQueries) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    for (int i = 0; i < 4; ++i)
        easstub::enqueue(emptyReply());
    driver.show(accountId, kInboxId, stack()->managedObjectContext(), std::make_shared<NoSync>());
    driver.type(u"Ann Lee"_s);
    ASSERT_TRUE(driver.waitForAnswer());
    driver.tapScope(3); // Subject
    ASSERT_TRUE(driver.waitForAnswer());
    driver.tapScope(1); // From
    ASSERT_TRUE(driver.waitForAnswer());
    driver.tapScope(2); // To
    ASSERT_TRUE(driver.waitForAnswer());
    EXPECT_EQ(queries(), (QStringList{u"Ann Lee"_s, u"Subject:\"Ann Lee\""_s, u"From:\"Ann Lee\""_s,
                                      u"to:\"Ann Lee\" OR cc:\"Ann Lee\" OR bcc:\"Ann Lee\""_s}));
    EXPECT_EQ(driver.search().serverSearchController()->searchStatus(), ServerSearchController::Complete);
}

} // namespace mailsearch_sogo_test
