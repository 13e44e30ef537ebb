// The attachments browser against the real server (SOGo on loopback): two mails with two
// attachments each sent to alice with python3's email (attachments.py browse), synced by the
// account controller, browsed with real taps. The Recent and Offline lists hold what SQL reads from
// the store file; the sort picker's choice orders the list as SQL orders it and is stored with the
// account; the search finds by name, sender and subject in its scopes (accents, letter case and
// spaces ignored); a tapped file downloads and opens by itself with the bytes that were sent; the
// swipe sheet marks a file offline and shows its mail; multi-selection titles its buttons, Attach
// goes to a new message or (a tap on a mail in the message chooser) a reply to all to that mail;
// Save Offline off Wi-Fi asks about the data plan first, and a selection of marked and unmarked files
// asks which way to go.
#include "FileDigest.h"
#include "MessageScreenDriver.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageOrConversation.h"
#include "platform/foundation/Reachability.h"
#include "platform/store/Predicate.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/attachments/FileAttachmentSearchDisplayController.h"
#include "ui/attachments/FileAttachmentTableCell.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/SortPickerView.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/SelectMessageForReplyViewController.h"
#include "ui/toolkit/NavigationTitles.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace attachments_browser_sogo_test {

using namespace Qt::StringLiterals;
using messageviewtest::MessageScreenDriver;

namespace {

const QString kAttachmentsScript = QStringLiteral(VESQUOR_MESSAGE_VIEW_ATTACHMENTS_SCRIPT);

using testsupport::sha256OfFile;

} // namespace

class AttachmentsBrowserSogo : public sogomail::InboxWithDownloadsTest, public MessageScreenDriver {
protected:
    AttachmentsBrowserSogo()
        : InboxWithDownloadsTest(u"vqbrw-"_s) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        stack()->registerForSaveMerges();
        context = stack()->managedObjectContext();
        setUpScreens();
        sent = QJsonDocument::fromJson(sogomail::pythonTool(kAttachmentsScript, {u"browse"_s, tag})).object();
        ASSERT_EQ(sent.size(), 4);
        ASSERT_TRUE(syncUntilStored(4));
    }
    void TearDown() override {
        browser.reset();
        tearDownScreens();
        stack()->unregisterForSaveMerges();
        InboxWithDownloadsTest::TearDown();
    }
    // Syncs the Inbox until the store holds `count` attachments of this case's mails.
    bool syncUntilStored(qsizetype count) {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            bool synced = false;
            testsupport::runOffMainThread(
                [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
            EXPECT_TRUE(synced) << error.description().toStdString();
            testsupport::drainMainQueue();
            if (sql(u"a.displayName"_s, QString(), u"a.displayName"_s).size() >= count)
                return true;
        }
        return false;
    }
    // The names of this case's attachments as SQLite reads the store file, filtered and ordered.
    QStringList sql(const QString& column, const QString& where, const QString& order) {
        const QString query =
            u"SELECT %1 FROM FileAttachment a JOIN MessageItem m ON a.inverseMessageItem = m._pk "
            u"JOIN Folder f ON m.parentFolder = f._pk WHERE a.isInline = 0 AND m.inverseOutboxItem IS NULL "
            u"AND f.folderType NOT IN (3, 4) AND m.subject LIKE '%2%' %3 ORDER BY %4"_s.arg(
                column, tag, where.isEmpty() ? QString() : u"AND "_s + where, order);
        QStringList names;
        if (const auto rows = testsupport::querySqliteFile(storePath(), query))
            for (const auto& row : *rows)
                names << row.front();
        return names;
    }
    void showBrowser() {
        browser = std::make_shared<FileAttachmentTableViewController>(
            accountId, FileAttachmentTableViewController::Normal, recorded.browserServices());
        navigation = std::make_shared<AppNavigationController>(browser);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
    }
    ui::TableView& table() { return *browser->tableView(); }
    // The names of this case's attachments in a list, in its order: the shared Inbox holds other
    // runs' mails too, which the browser lists as well.
    QStringList listed(const FetchResultsControllerAndDelegate* list) {
        QStringList names;
        for (const auto& object : list ? list->fetchedObjects() : std::vector<store::ManagedObjectPtr>{})
            if (const auto attachment = std::dynamic_pointer_cast<FileAttachment>(object);
                attachment && attachment->subject().startsWith(tag + u" "_s))
                names << attachment->displayName();
        return names;
    }
    QStringList listed() { return listed(&browser->rows().list()); }
    FileAttachmentTableCell* rowNamed(ui::TableView& view, const QString& name, qsizetype section = 0) {
        for (qsizetype row = 0; row < view.numberOfRowsInSection(section); ++row) {
            view.scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            auto* cell = dynamic_cast<FileAttachmentTableCell*>(view.cellForRowAtIndexPath({section, row}));
            if (cell && cell->fileNameLabel()->text() == name && cell->subjectLabel()->text().startsWith(tag))
                return cell;
        }
        return nullptr;
    }
    void tapRow(ui::TableView& view, const QString& name, qsizetype section = 0) {
        FileAttachmentTableCell* cell = rowNamed(view, name, section);
        ASSERT_TRUE(cell) << name.toStdString();
        uitest::tap(*cell);
    }
    WebViewDocumentPreviewController* shownPreview() {
        window->layoutIfNeeded();
        return dynamic_cast<WebViewDocumentPreviewController*>(navigation->topViewController());
    }
    void settle() {
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
        testsupport::drainMainQueue();
        window->layoutIfNeeded();
    }
    // A tap on the item where its bar shows it.
    void tapBarItem(ui::BarButtonItem& item) {
        window->layoutIfNeeded();
        const auto view = item.barView();
        ASSERT_TRUE(view && view->window());
        uitest::tap(*view);
    }
    ui::SegmentedControl* scopeControl(ui::View& in) {
        for (const auto& child : in.subviews()) {
            if (auto* control = dynamic_cast<ui::SegmentedControl*>(child.get()))
                return control;
            if (auto* found = scopeControl(*child))
                return found;
        }
        return nullptr;
    }

    store::ManagedObjectContextPtr context;
    std::shared_ptr<FileAttachmentTableViewController> browser;
    QJsonObject sent;
};

TEST_F(AttachmentsBrowserSogo, ListsFollowTheStoreAndTheSortPickerOrdersAndStoresTheChoice) {
    showBrowser();
    saveScreenshot(u"attachments_browser_recent_phone"_s);
    // A new account sorts by date, newest first; the two mails' files are all in Recent Files.
    const QStringList recent = listed();
    EXPECT_EQ(QSet<QString>(recent.begin(), recent.end()),
              QSet<QString>({u"Résumé draft.txt"_s, u"tiny.txt"_s, u"photo.png"_s, u"archive.bin"_s}));
    const QStringList stored = sql(u"a.displayName"_s, {}, u"a.displayName"_s);
    EXPECT_EQ(QSet<QString>(recent.begin(), recent.end()), QSet<QString>(stored.begin(), stored.end()));
    auto* resume = rowNamed(table(), u"Résumé draft.txt"_s);
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->senderLabel()->text(), u"Zoë Ångström"_s);
    EXPECT_EQ(resume->subjectLabel()->text(), tag + u" Überblick"_s);

    // The sort button opens the picker as a bottom sheet on the phone, on "Date" / "Newest".
    auto* bar = browser->search().fileAttachmentSearchBar();
    ASSERT_TRUE(bar);
    table().setContentOffset(QPointF(0, 0));
    uitest::tap(*bar->sortButton());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return browser->sortPicker() && browser->sortPicker()->sortPickerViewController() &&
               navigation->presentedViewController() == browser->sortPicker()->sortPickerViewController();
    }));
    settle();
    SortPickerView& picker = *browser->sortPicker();
    EXPECT_FALSE(picker.sortPickerViewController()->dimmingView()->isHidden());
    EXPECT_EQ(picker.pickerView()->selectedRowInComponent(0), 2);
    EXPECT_EQ(picker.pickerView()->selectedRowInComponent(1), 0);
    saveScreenshot(u"attachments_sort_picker_sheet_phone"_s);

    // Two taps on the row above the band turn the key to "Size"; the direction row stays and
    // reads "Smallest". Done sorts by size, smallest first, as SQL does, and stores it.
    for (qsizetype row : {1, 0}) {
        ui::View* above = picker.pickerView()->viewForRow(row, 0);
        ASSERT_TRUE(above);
        uitest::tap(*above);
        ASSERT_TRUE(testsupport::waitUntil([&] { return picker.selectedSortOption() == row; }));
        settle();
    }
    EXPECT_EQ(picker.selectedSortOrderOption(), 0);
    auto* direction = dynamic_cast<ui::Label*>(picker.pickerView()->viewForRow(0, 1));
    ASSERT_TRUE(direction);
    EXPECT_EQ(direction->text(), u"Smallest"_s);
    for (const auto& item : picker.sortActionToolbar()->items())
        if (item->accessibilityIdentifier() == u"sortPickerDone"_s)
            tapBarItem(*item);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    settle();
    EXPECT_EQ(listed(), sql(u"a.displayName"_s, {}, u"a.estimatedDataSize ASC"_s));
    const auto sort = testsupport::querySqliteFile(
        storePath(),
        u"SELECT fileAttachmentSortKey, fileAttachmentsSortOrderAscending FROM ExchangeAccount"_s);
    ASSERT_TRUE(sort && sort->size() == 1);
    EXPECT_EQ(sort->front(), (QStringList{u"estimatedDataSize"_s, u"1"_s}));

    // A new browser of the account starts with the stored sort.
    auto again = std::make_shared<FileAttachmentTableViewController>(
        accountId, FileAttachmentTableViewController::Normal, recorded.browserServices());
    (void)again->view();
    EXPECT_EQ(again->currentSortOption(), 0);
    EXPECT_EQ(again->currentSortOrder(), 0);

    // Cancel changes nothing.
    table().setContentOffset(QPointF(0, 0));
    uitest::tap(*bar->sortButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    settle();
    for (const auto& item : browser->sortPicker()->sortActionToolbar()->items())
        if (item->accessibilityIdentifier() == u"sortPickerCancel"_s)
            tapBarItem(*item);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    EXPECT_EQ(listed(), sql(u"a.displayName"_s, {}, u"a.estimatedDataSize ASC"_s));
}

TEST_F(AttachmentsBrowserSogo, SearchFindsByScopeIgnoringCaseAccentsAndSpaces) {
    showBrowser();
    FileAttachmentSearchDisplayController& search = browser->search();
    ui::SearchBar& bar = *search.searchBar();
    window->layoutIfNeeded();
    uitest::tap(*bar.searchField());
    ASSERT_TRUE(search.searchDisplayController().isActive());
    settle();
    EXPECT_EQ(bar.scopeButtonTitles(), (QStringList{u"All"_s, u"File Name"_s, u"From"_s, u"Subject"_s}));
    const QSet<QString> zoe{u"Résumé draft.txt"_s, u"tiny.txt"_s};
    const QSet<QString> all{u"Résumé draft.txt"_s, u"tiny.txt"_s, u"photo.png"_s, u"archive.bin"_s};
    struct Case {
        QString text;
        qsizetype scope;
        QSet<QString> found;
    };
    const std::vector<Case> cases = {
        {u"résumé"_s, 0, {u"Résumé draft.txt"_s}},
        {u"RESUME"_s, 1, {u"Résumé draft.txt"_s}},
        {u"  zoe  "_s, 2, zoe},
        {u"angstrom"_s, 0, zoe},
        {u"uberblick"_s, 3, zoe},
        {u"ÜBERBLICK"_s, 1, {}},
        {u"photos"_s, 1, {}},
        {u"photos"_s, 3, {u"photo.png"_s, u"archive.bin"_s}},
        {u"   "_s, 0, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.text + u" in scope "_s + QString::number(c.scope)).toStdString());
        ui::SegmentedControl* scope = scopeControl(bar);
        ASSERT_TRUE(scope);
        const QRectF frame = scope->convertRectToView(scope->bounds(), nullptr);
        const double width = frame.width() / 4;
        uitest::tapAt(*window, QPointF(frame.left() + width * (double(c.scope) + 0.5), frame.center().y()));
        // Back into the field (the scope took the touch), then its text replaced by keys.
        uitest::tap(*bar.searchField());
        QLineEdit* editor = bar.searchField()->editor();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        uitest::typeText(editor, c.text);
        testsupport::drainMainQueue();
        ASSERT_TRUE(search.tableView());
        const QStringList found = listed(search.existingLocalFetchController());
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()), c.found);
        if (c.text == u"  zoe  "_s)
            saveScreenshot(u"attachments_search_from_phone"_s);
    }
}

TEST_F(AttachmentsBrowserSogo, TappedFileDownloadsAndOpensAndTheSwipeSheetMarksItOffline) {
    showBrowser();
    // Not on the device: the tap downloads it, the preview opens by itself with the bytes sent.
    tapRow(table(), u"photo.png"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownPreview() != nullptr; }, 120));
    const auto item = shownPreview()->attachmentPreviewItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->displayName(), u"photo.png"_s);
    EXPECT_EQ(sha256OfFile(item->attachmentUrl().path()), sent.value(u"photo.png"_s).toString());
    navigation->popViewControllerAnimated(false);
    settle();
    // One preview opened: the list is shown again (a second one, opened by a cell waiting for reuse,
    // covered it while other mails came and went in the shared Inbox).
    ASSERT_EQ(navigation->topViewController(), browser.get());

    // A swipe on a row opens its sheet: mail, attach, offline marking (Cancel apart).
    FileAttachmentTableCell* row = rowNamed(table(), u"archive.bin"_s);
    ASSERT_TRUE(row);
    const auto archive = row->fileAttachment();
    const QRectF rect = row->convertRectToView(row->bounds(), nullptr);
    uitest::Finger finger(*window, QPointF(rect.right() - 60, rect.center().y()));
    finger.moveTo(QPointF(rect.right() - 72, rect.center().y()), 2);
    finger.moveTo(QPointF(rect.right() - 260, rect.center().y()), 8);
    finger.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->currentActionSheet() != nullptr; }));
    auto sheet = browser->currentActionSheet();
    EXPECT_EQ(sheetRows(sheet),
              (QStringList{u"View Original Email"_s, u"Attach to Mail"_s, u"Save for Offline Access"_s}));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sheet->alpha() == 1.0 && ui::Animation::runningCount() == 0; }));
    // The swiped row's name, sender, subject and size keep to the part of the row that shows.
    EXPECT_EQ(uitest::describe(uitest::layoutFindings(*window)), QString());
    saveScreenshot(u"attachments_swipe_sheet_phone"_s);
    sheet->cancelActionSheet();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->superview() == nullptr; }));
    settle();

    // The archive's own sheet (as the search results open it): "Save for Offline Access" marks it,
    // as SQL reads.
    browser->cellActionForAttachment(*browser->swipeGesture(), archive);
    ASSERT_TRUE(tapSheetRow(browser->currentActionSheet(), u"Save for Offline Access"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return sql(u"a.displayName"_s, u"a.isMarkedForOffline = 1"_s, u"a.displayName"_s).size() == 1;
        },
        60));
    EXPECT_EQ(sql(u"a.displayName"_s, u"a.isMarkedForOffline = 1"_s, u"a.displayName"_s),
              QStringList{u"archive.bin"_s});

    // Offline Files holds what SQL says is marked; the marked file downloads for offline use.
    ui::SegmentedControl* segment = browser->attachmentSegmentButton();
    ASSERT_FALSE(segment->isHidden());
    const QRectF frame = segment->convertRectToView(segment->bounds(), nullptr);
    uitest::tapAt(*window, QPointF(frame.left() + frame.width() * 0.75, frame.center().y()));
    settle();
    EXPECT_EQ(browser->list(), FileAttachmentTableViewController::OfflineFiles);
    EXPECT_EQ(listed(), QStringList{u"archive.bin"_s});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return sql(u"a.downloadDidCompleteSucessfully"_s, u"a.displayName = 'archive.bin'"_s,
                       u"a._pk"_s) == QStringList{u"1"_s};
        },
        120));
    saveScreenshot(u"attachments_browser_offline_phone"_s);

    // "View Original Email" shows its mail with Done.
    row = rowNamed(table(), u"archive.bin"_s);
    ASSERT_TRUE(row);
    browser->cellActionForAttachment(*browser->swipeGesture(), row->fileAttachment());
    ASSERT_TRUE(tapSheetRow(browser->currentActionSheet(), u"View Original Email"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    auto* shownNavigation = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
    ASSERT_TRUE(shownNavigation);
    auto* message = dynamic_cast<MessageViewController*>(shownNavigation->topViewController());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message()->subject(), tag + u" photos"_s);
    tapBarItem(*message->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
}

TEST_F(AttachmentsBrowserSogo, MultiSelectionTitlesItsButtonsAndAttachGoesToTheMessageChooser) {
    showBrowser();
    const auto rightItem = [&] { return browser->navigationItem().rightBarButtonItem(); };
    ASSERT_TRUE(rightItem());
    ASSERT_TRUE(rightItem()->isEnabled());
    tapBarItem(*rightItem());
    settle();
    FileAttachmentEditToolbarController& toolbar = browser->editToolbarController();
    ASSERT_TRUE(toolbar.editMode());
    EXPECT_FALSE(toolbar.attachButton()->isEnabled());
    tapRow(table(), u"tiny.txt"_s);
    tapRow(table(), u"photo.png"_s);
    settle();
    EXPECT_EQ(browser->multiSelectController().selectedCount(), 2);
    EXPECT_TRUE(toolbar.attachButton()->isEnabled());
    EXPECT_EQ(toolbar.saveOfflineButton()->title(), u"Save Offline"_s);
    auto* title = dynamic_cast<NavigationItemTitleControl*>(browser->navigationItem().titleView().get());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->majorLabel()->text(), u"2 Selected"_s);
    saveScreenshot(u"attachments_browser_select_phone"_s);

    // Attach asks which message the two files go into; a new message gets them both.
    std::vector<std::shared_ptr<FileAttachment>> composed;
    ShellServices& shell = *recorded.kit.shell;
    const auto saved = shell.presentComposeMessage;
    shell.presentComposeMessage = [&](const std::shared_ptr<MessageItem>&,
                                      const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                      const std::optional<fnd::Url>&,
                                      const std::optional<fnd::Url>&) { composed = attachments; };
    tapBarItem(*toolbar.attachButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    settle();
    auto* chooserNavigation = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
    ASSERT_TRUE(chooserNavigation);
    auto* chooser =
        dynamic_cast<SelectMessageForReplyViewController*>(chooserNavigation->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->attachments().size(), 2u);
    chooser->onComposeButtonSelected();
    ASSERT_TRUE(testsupport::waitUntil([&] { return composed.size() == 2; }));
    shell.presentComposeMessage = saved;
    QStringList names;
    for (const auto& attachment : composed)
        names << attachment->displayName();
    names.sort();
    EXPECT_EQ(names, (QStringList{u"photo.png"_s, u"tiny.txt"_s}));
    EXPECT_FALSE(toolbar.editMode());

    // Again, now a tap on a mail of the chooser: the files go into a reply to all to that mail
    // (the shell's compose entry recorded, a stand-in for the compose screen).
    tapBarItem(*rightItem());
    settle();
    tapRow(table(), u"archive.bin"_s);
    settle();
    std::shared_ptr<MessageItem> repliedTo;
    composed.clear();
    const auto savedReply = shell.presentReplyAllToMessage;
    shell.presentReplyAllToMessage = [&](const std::shared_ptr<MessageItem>& message,
                                         const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                         const std::optional<fnd::Url>&, const std::optional<fnd::Url>&) {
        repliedTo = message;
        composed = attachments;
    };
    tapBarItem(*toolbar.attachButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    settle();
    chooserNavigation = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
    ASSERT_TRUE(chooserNavigation);
    chooser = dynamic_cast<SelectMessageForReplyViewController*>(chooserNavigation->topViewController());
    ASSERT_TRUE(chooser && chooser->listAdapter());
    ui::TableView& mails = *chooser->tableView();
    // The chooser lists the Inbox's messages or conversations (the shared Inbox holds other runs'
    // mail too): the case's mail by its subject.
    std::optional<ui::IndexPath> photos;
    QStringList seen;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        seen.clear();
        for (qsizetype row = 0; !photos && row < mails.numberOfRowsInSection(0); ++row) {
            const auto item = std::dynamic_pointer_cast<MessageOrConversationData>(
                chooser->listAdapter()->objectAtIndexPath(ui::IndexPath::forRowInSection(row, 0)));
            if (item)
                seen << item->subject();
            if (item && item->subject() == tag + u" photos"_s)
                photos = ui::IndexPath::forRowInSection(row, 0);
        }
        return photos.has_value();
    })) << "the case's mail is not in the chooser: "
        << seen.mid(0, 12).join(u" | "_s).toStdString();
    mails.scrollToRowAtIndexPath(*photos, ui::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    ASSERT_TRUE(mails.cellForRowAtIndexPath(*photos));
    uitest::tap(*mails.cellForRowAtIndexPath(*photos));
    ASSERT_TRUE(testsupport::waitUntil([&] { return repliedTo != nullptr; }));
    shell.presentReplyAllToMessage = savedReply;
    EXPECT_EQ(repliedTo->subject(), tag + u" photos"_s);
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed.front()->displayName(), u"archive.bin"_s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    EXPECT_FALSE(toolbar.editMode());
}

TEST_F(AttachmentsBrowserSogo, SaveOfflineAsksAboutTheDataPlanOffWiFiAndAMixedSelectionAsksWhichWay) {
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWWAN);
    struct OnWiFiAgain {
        ~OnWiFiAgain() { fnd::Reachability::setForcedStatusForTesting(std::nullopt); }
    } onWiFiAgain;
    showBrowser();
    const auto marked = [&] {
        return sql(u"a.displayName"_s, u"a.isMarkedForOffline = 1"_s, u"a.displayName"_s);
    };
    FileAttachmentEditToolbarController& toolbar = browser->editToolbarController();
    const auto select = [&](const QStringList& names) {
        tapBarItem(*browser->navigationItem().rightBarButtonItem());
        settle();
        ASSERT_TRUE(toolbar.editMode());
        for (const QString& name : names)
            tapRow(table(), name);
        settle();
    };

    // Two files not on the device, off Wi-Fi: the sheet names the data they take; saving marks both.
    ASSERT_NO_FATAL_FAILURE(select({u"tiny.txt"_s, u"photo.png"_s}));
    EXPECT_EQ(toolbar.saveOfflineButton()->title(), u"Save Offline"_s);
    saveScreenshot(u"attachments_browser_select_circles_phone"_s);
    tapBarItem(*toolbar.saveOfflineButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->currentActionSheet() != nullptr; }));
    auto sheet = browser->currentActionSheet();
    EXPECT_TRUE(sheet->title().startsWith(u"Downloading these attachments will consume "_s));
    EXPECT_TRUE(sheet->title().endsWith(u" of your data plan."_s)) << sheet->title().toStdString();
    EXPECT_EQ(sheetRows(sheet), QStringList{u"Save for Offline Access"_s});
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sheet->alpha() == 1.0 && ui::Animation::runningCount() == 0; }));
    saveScreenshot(u"attachments_data_plan_sheet_phone"_s);
    ASSERT_TRUE(tapSheetRow(sheet, u"Save for Offline Access"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return marked() == QStringList{u"photo.png"_s, u"tiny.txt"_s};
        },
        60))
        << marked().join(u", "_s).toStdString();
    settle();
    EXPECT_FALSE(toolbar.editMode());

    // One marked and one unmarked file: the button says so and its sheet offers both ways.
    ASSERT_NO_FATAL_FAILURE(select({u"tiny.txt"_s, u"Résumé draft.txt"_s}));
    EXPECT_EQ(toolbar.saveOfflineButton()->title(), u"Edit Offline Access"_s);
    tapBarItem(*toolbar.saveOfflineButton());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return browser->currentActionSheet() && browser->currentActionSheet() != sheet; }));
    sheet = browser->currentActionSheet();
    EXPECT_EQ(sheetRows(sheet), (QStringList{u"Save for Offline Access"_s, u"Remove from Offline Files"_s}));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sheet->alpha() == 1.0 && ui::Animation::runningCount() == 0; }));
    saveScreenshot(u"attachments_mixed_selection_sheet_phone"_s);
    ASSERT_TRUE(tapSheetRow(sheet, u"Remove from Offline Files"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return marked() == QStringList{u"photo.png"_s}; }, 60))
        << marked().join(u", "_s).toStdString();
}

} // namespace attachments_browser_sogo_test
