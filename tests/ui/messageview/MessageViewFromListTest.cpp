// The message screen opened from the mail list itself (the list's own rows, order and selection,
// with the message view's makers installed into the list's screens): the list's position handed
// over ("3 of 10", previous and next moving the list's selection in the list's order), the tablet's
// pane beside the list, the reply sheet's entries opening the compose screen for the message, and the
// triage view's pages and the message a page opens full screen, the message screen in preview mode.
#include "../folderrefresh/RecordingSyncService.h"
#include "ComposeTestServices.h"
#include "MailListTestServices.h"
#include "MessageViewFixture.h"
#include "mail/FileAttachment.h"
#include "platform/ui/Button.h"
#include "store/Settings.h"
#include "store/TKUserManager.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/TokenCell.h"
#include "ui/containers/SplitContainers.h"
#include "ui/documentpreview/DocumentOverlayStatusView.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/maillist/triage/MessageCollectionViewLayout.h"
#include "ui/maillist/triage/MessagePreviewFolderViewController.h"
#include "ui/messageview/MessageUpDownSelector.h"
#include "ui/messageview/MessageViewListScreens.h"
#include "ui/toolkit/DynamicTypeTruncatingLabel.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/RXTokenField.h"
#include "util/StringMailUtils.h"

namespace message_view_from_list_test {

using namespace Qt::StringLiterals;
using namespace messageviewtest;

class MessageViewFromList : public MessageViewFixture {
protected:
    void SetUp() override {
        MessageViewFixture::SetUp();
        Settings::setOrganizeByThread(false);
        TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    }
    void TearDown() override {
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        list.reset();
        MessageViewFixture::TearDown();
        TKUserManager::resetSharedInstanceForTesting();
    }
    // Ten messages of the Inbox, "Row 0" the newest (the list's first row).
    std::vector<MessageItemPtr> fillTen() {
        std::vector<MessageItemPtr> rows;
        for (int i = 0; i < 10; ++i) {
            auto m = htmlMessage(u"row%1"_s.arg(i), u"<p>Row %1</p>"_s.arg(i));
            m->setDateTimeReceived(fnd::Date::now().addingTimeInterval(-60.0 * (i + 1)));
            m->setSubject(u"Row %1"_s.arg(i));
            m->setFrom(address(u"bob@example.test"_s, u"Bob Builder"_s));
            m->addToRecipientsObject(address(u"me@example.test"_s, u"Me"_s));
            rows.push_back(m);
        }
        EXPECT_TRUE(context_->save());
        return rows;
    }
    // The list's screens as the application makes them: the message view's makers, the compose
    // screen's for what the list opens itself.
    MailListScreens screens(std::function<MessageViewServices()> services) {
        MailListScreens s;
        MessageViewListScreens::install(s, std::make_shared<const MessageViewServices>(services()));
        return s;
    }
    // The real mail list of the Inbox in a navigation with its toolbar.
    void showMailList(std::function<MessageViewServices()> services) {
        list = std::make_shared<MessageFolderViewController>(
            account_->accountId(),
            testsupport::withMailListModel(screens(std::move(services)), context_, sync));
        list->setFolderId(inbox_->folderId());
        navigation = std::make_shared<AppNavigationController>(list);
        navigation->setToolbarHidden(false);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
    }
    void tapRow(qsizetype row) {
        ui::TableView& table = *list->tableView();
        table.layoutIfNeeded();
        uitest::tapAt(*window,
                      table.convertRectToView(table.rectForRowAtIndexPath({0, row}), nullptr).center());
    }
    // The message screen the list pushed, once its page is there.
    MessageViewController* pushedScreen() {
        MessageViewController* screen = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            screen = dynamic_cast<MessageViewController*>(navigation->topViewController());
            return screen != nullptr;
        }));
        if (!screen || !waitForPage(*screen))
            return nullptr;
        return screen;
    }

    std::shared_ptr<foldersync_test::RecordingSyncService> sync =
        std::make_shared<foldersync_test::RecordingSyncService>();
    std::shared_ptr<MessageFolderViewController> list;
};

TEST_F(MessageViewFromList, ARowOpensWithTheListsPositionAndNextGoesToTheListsNextRow) {
    const auto rows = fillTen();
    showMailList([this] { return recorded.services(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 10; }));
    tapRow(2);
    MessageViewController* screen = pushedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->message(), rows[2]);
    EXPECT_EQ(screen->title(), u"3 of 10"_s);
    ASSERT_TRUE(screen->upDownSelector());
    UpDownControl& control = *screen->upDownSelector()->upDownControl();
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->customView().get(), &control);
    EXPECT_TRUE(control.upButton()->isEnabled());
    EXPECT_TRUE(control.downButton()->isEnabled());

    // Next: the list's next row, selected in the list, its body in the page.
    uitest::tap(*control.downButton());
    ASSERT_TRUE(waitForPage(*screen));
    EXPECT_EQ(screen->message(), rows[3]);
    EXPECT_EQ(screen->title(), u"4 of 10"_s);
    EXPECT_EQ(list->tableView()->indexPathForSelectedRow(),
              std::optional<ui::IndexPath>(ui::IndexPath{0, 3}));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return screen->bodyWebView()->plainText().contains(u"Row 3"_s); }));

    // Previous three times: the first row, where up is off.
    for (int i = 0; i < 3; ++i)
        uitest::tap(*control.upButton());
    ASSERT_TRUE(waitForPage(*screen));
    EXPECT_EQ(screen->message(), rows[0]);
    EXPECT_EQ(screen->title(), u"1 of 10"_s);
    EXPECT_FALSE(control.upButton()->isEnabled());
    EXPECT_TRUE(control.downButton()->isEnabled());
    uitest::tap(*control.upButton());
    EXPECT_EQ(screen->message(), rows[0]) << "nothing before the first row";

    // The last row: down is off.
    navigation->popViewControllerAnimated(false);
    list->tableView()->scrollToRowAtIndexPath({0, 9}, ui::TableViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();
    tapRow(9);
    screen = pushedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->message(), rows[9]);
    EXPECT_EQ(screen->title(), u"10 of 10"_s);
    EXPECT_FALSE(screen->upDownSelector()->upDownControl()->downButton()->isEnabled());
    EXPECT_TRUE(screen->upDownSelector()->upDownControl()->upButton()->isEnabled());
}

// The reply sheet's entries open the compose screen as the application installs it: Reply
// addressed to the sender, Reply All with the other recipient in Cc, Forward (after the question
// about the attachment) with no recipient and the attachment in its list, or without it.
TEST_F(MessageViewFromList, ReplySheetEntriesOpenComposeForTheMessage) {
    const auto rows = fillTen();
    rows[4]->addCcRecipientsObject(address(u"carol@example.test"_s, u"Carol"_s));
    auto attachment = FileAttachment::createWithData("report", u"report.pdf"_s, QString(), false,
                                                     u"application/pdf"_s, account_, std::nullopt, context_);
    ASSERT_TRUE(attachment);
    rows[4]->addFileAttachmentsObject(attachment);
    ASSERT_TRUE(context_->save());
    // Compose as the application installs it.
    showMailList([] {
        MessageViewServices s = testsupport::storeMessageViewServices();
        compose::installMessageViewServices(s, composetest::realModelServicesShared());
        return s;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 10; }));
    tapRow(4);
    MessageViewController* screen = pushedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->message(), rows[4]);

    const auto addresses = [](TokenCell* cell) {
        QStringList found;
        for (const auto& token : cell->tokenField()->tokens())
            found << token->recipient().emailAddress();
        return found;
    };
    const auto subject = [](int type) {
        return StringMailUtils::stringForSubjectGivenMessageType(u"Row 4"_s, type);
    };
    const struct {
        QString entry;
        QString question; // the forward question's answer, when asked
        ComposeType type;
        QString subject;
        QStringList to, cc;
        qsizetype attachments;
    } cases[] = {
        {u"Reply"_s, QString(), ComposeType::Reply, subject(1), {u"bob@example.test"_s}, {}, 0},
        {u"Reply All"_s,
         QString(),
         ComposeType::ReplyAll,
         subject(2),
         {u"bob@example.test"_s},
         {u"carol@example.test"_s},
         0},
        {u"Forward"_s, u"Include"_s, ComposeType::Forward, subject(3), {}, {}, 1},
        {u"Forward"_s, u"Don't Include"_s, ComposeType::Forward, subject(3), {}, {}, 0},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(QString(one.entry + u" "_s + one.question).toStdString());
        tapItem(*screen->replyButton());
        auto sheet = waitForSheet(*screen);
        ASSERT_TRUE(tapSheetRow(sheet, one.entry));
        if (!one.question.isEmpty()) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return screen->visibleActionSheet() != sheet; }));
            auto question = screen->visibleActionSheet();
            ASSERT_TRUE(question);
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return question->alpha() == 1.0 && question->window(); }));
            ASSERT_TRUE(tapSheetRow(question, one.question));
        }
        NewMessageViewController* compose = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            auto* presented = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            compose =
                presented ? dynamic_cast<NewMessageViewController*>(presented->topViewController()) : nullptr;
            return compose && compose->isViewLoaded();
        }));
        EXPECT_EQ(compose->message(), rows[4]);
        EXPECT_EQ(compose->messageType(), one.type);
        EXPECT_EQ(compose->subjectText(), one.subject);
        EXPECT_TRUE(testsupport::waitUntil([&] { return addresses(compose->toTokenFieldCell()) == one.to; }))
            << addresses(compose->toTokenFieldCell()).join(u", "_s).toStdString();
        EXPECT_EQ(addresses(compose->ccTokenCell()), one.cc);
        EXPECT_EQ(qsizetype(compose->localMessageAttachments().size()), one.attachments);
        navigation->dismissViewControllerAnimated(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    }
}

TEST_F(MessageViewFromList, TheTabletsPaneBesideTheListIsTheMessageScreen) {
    const auto rows = fillTen();
    useLook(uitest::kScreenLooks[1]);
    MailListScreens s = screens([this] { return recorded.services(); });
    ASSERT_TRUE(s.messagePane);
    const auto paneScreen = s.messagePane();
    auto* pane = dynamic_cast<MessageViewController*>(paneScreen.get());
    ASSERT_TRUE(pane);
    list = std::make_shared<MessageFolderViewController>(account_->accountId(),
                                                         testsupport::withMailListModel(s, context_, sync));
    list->setFolderId(inbox_->folderId());
    list->setMessageViewController(paneScreen);
    navigation = std::make_shared<AppNavigationController>(list);
    navigation->setToolbarHidden(false);
    window->setRootViewController(
        AppSplitViewController::create(navigation, std::make_shared<AppNavigationController>(paneScreen)));
    window->layoutIfNeeded();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->tableView()->numberOfRowsInSection(0) == 10; }));

    tapRow(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pane->message() == rows[1]; }));
    ASSERT_TRUE(waitForPage(*pane));
    EXPECT_TRUE(pane->tapAnyMessageView()->isHidden());
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return pane->bodyWebView()->plainText().contains(u"Row 1"_s); }));
    EXPECT_EQ(navigation->topViewController(), list.get()) << "the tablet shows the message beside the list";
    tapRow(5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pane->message() == rows[5]; }));
    ASSERT_TRUE(waitForPage(*pane));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return pane->bodyWebView()->plainText().contains(u"Row 5"_s); }));
    // The body painted in the pane (below its header), not only the list's text beside it.
    const QRectF body = pane->view()->convertRectToView(
        QRectF(0, pane->headerHeight() + 8, pane->view()->bounds().width(), 60), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        const QImage shot = window->snapshot();
        const double ratio = shot.devicePixelRatio();
        for (int y = int(body.top() * ratio); y < int(body.bottom() * ratio); y += 2)
            for (int x = int(body.left() * ratio); x < int(body.right() * ratio); x += 2)
                if (qGray(shot.pixel(x, y)) < 100)
                    return true;
        return false;
    }));
    saveScreenshot(u"message_view_tablet_pane_from_list"_s);
}

// The triage view opened from the list's toolbar shows each unread message in the message screen
// in preview mode: the page's body, and the message opened full screen by a tap, leave it unread.
TEST_F(MessageViewFromList, TheTriageViewsPagesAreTheMessageScreenInPreviewMode) {
    const auto rows = fillTen();
    for (const auto& row : rows)
        row->setIsReadValue(false);
    ASSERT_TRUE(context_->save());
    showMailList([this] { return recorded.services(); });
    ui::View* open = window->findChild<ui::View*>(u"triageViewOpenButtonIdentifier"_s);
    ASSERT_TRUE(open);
    uitest::tap(*open);
    MessagePreviewFolderViewController* triage = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* shown = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
        triage =
            shown && !shown->viewControllers().empty()
                ? dynamic_cast<MessagePreviewFolderViewController*>(shown->viewControllers().front().get())
                : nullptr;
        return triage && triage->currentMessagePreviewCell();
    }));
    TriagePreviewScreen* page = triage->currentMessagePreviewCell()->previewScreen();
    ASSERT_TRUE(page);
    auto* pageScreen = dynamic_cast<MessageViewController*>(page->viewController().get());
    ASSERT_TRUE(pageScreen);
    ASSERT_TRUE(waitForPage(*pageScreen));
    EXPECT_EQ(pageScreen->message(), rows[0]);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return pageScreen->bodyWebView()->plainText().contains(u"Row 0"_s); }));
    EXPECT_FALSE(rows[0]->isReadValue());

    // A tap opens it full screen, still in preview mode.
    uitest::tap(*triage->currentMessagePreviewCell());
    MessageViewController* full = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* shown = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            full = shown ? dynamic_cast<MessageViewController*>(shown->topViewController()) : nullptr;
            return full && full != pageScreen;
        },
        10));
    ASSERT_TRUE(waitForPage(*full));
    EXPECT_EQ(full->message(), rows[0]);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return full->bodyWebView()->plainText().contains(u"Row 0"_s); }));
    auto reader = ManagedObjectContextUtils::createContext();
    const auto stored =
        std::dynamic_pointer_cast<MessageItem>(reader->existingObjectWithID(rows[0]->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isReadValue()) << "a message opened in the triage view stays unread";
    saveScreenshot(u"triage_message_view_opened_phone"_s);
}

// A triage page is the message screen in preview mode and its texts follow the text size: at the
// largest size the sender's name takes its category's larger size and the body's text about three
// times its default size, and the page's header still holds all of its texts (none cut), in the
// four looks.
TEST_F(MessageViewFromList, TheTriagePagesTextsGrowWithTheTextSize) {
    const auto rows = fillTen();
    for (const auto& row : rows)
        row->setIsReadValue(false);
    ASSERT_TRUE(context_->save());
    double defaultBodyText = 0;
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        // The triage view of the Inbox as the list opens it (on the phone from its toolbar).
        const MailListScreens listScreens =
            testsupport::withMailListModel(screens([this] { return recorded.services(); }), context_, sync);
        auto triageScreen = listScreens.triageScreen(listScreens, inbox_, QString());
        ASSERT_TRUE(triageScreen);
        navigation = std::make_shared<AppNavigationController>(triageScreen);
        window->setRootViewController(navigation);
        auto* triage = dynamic_cast<MessagePreviewFolderViewController*>(triageScreen.get());
        ASSERT_TRUE(triage);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return triage->currentMessagePreviewCell() != nullptr;
        }));
        auto* page = dynamic_cast<MessageViewController*>(
            triage->currentMessagePreviewCell()->previewScreen()->viewController().get());
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitForPage(*page));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return page->bodyWebView()->plainText().contains(u"Row 0"_s); }));

        const QString category = page->senderNameButton()->typeCategory();
        EXPECT_EQ(page->senderNameButton()->font().pointSize(),
                  FontDynamicType::pointSizeForTypeCategory(category));
        const double bodyText =
            eval(*page, u"String(parseFloat(getComputedStyle(document.querySelector('p')).fontSize))"_s)
                .toDouble();
        ASSERT_GT(bodyText, 0);
        if (!look.largestText && look.idiom == ui::UserInterfaceIdiom::Phone && !look.rightToLeft)
            defaultBodyText = bodyText;
        if (look.largestText) {
            EXPECT_GT(page->senderNameButton()->font().pointSize(),
                      FontDynamicType::defaultPointSizeForTypeCategory(category));
            ASSERT_GT(defaultBodyText, 0) << "the default look comes first";
            EXPECT_NEAR(bodyText, 3 * defaultBodyText, 1);
        }
        // Each text of the header inside the header, as high as its text needs.
        window->layoutIfNeeded();
        const QRectF header = page->headerView()->bounds();
        DynamicTypeButton& sender = *page->senderNameButton();
        EXPECT_GE(sender.frame().height(), std::floor(sender.font().lineHeight()));
        EXPECT_GE(page->subjectTextView()->frame().height(),
                  page->subjectTextView()
                      ->sizeThatFits(QSizeF(page->subjectTextView()->frame().width(), 0))
                      .height());
        for (ui::View* text : std::initializer_list<ui::View*>{
                 &sender, page->recipientSummary(), page->subjectTextView(), page->mailTimeStampLabel()})
            EXPECT_TRUE(header.contains(text->frame())) << text->metaObject()->className();
        ASSERT_TRUE(uitest::waitForPaintedText(*window, header.height() + 80));
        saveScreenshot(u"triage_page_message_view_"_s + look.name());
        window->setRootViewController(nullptr);
        navigation.reset();
    }
}

} // namespace message_view_from_list_test
