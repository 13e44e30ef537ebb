// The compose screen the message screen presents, as the application installs it (the real compose
// screen), in the compose screen's own style in every look: full screen on the phone, a page sheet
// (768 points wide, the screen's height, centred) on the tablet. Reached with real taps: the
// toolbar's Compose, the reply sheet's Reply, Reply All and Forward, and on the tablet a tap in the
// body of a draft (which opens it again for editing; the phone's tap does nothing). Screenshots of
// each compose screen over the message screen in the four looks.
#include "ComposeTestServices.h"
#include "MessageViewFixture.h"
#include "platform/ui/Animation.h"
#include "store/TKUserManager.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/NewMessageViewController.h"

namespace message_view_compose_style_test {

using namespace Qt::StringLiterals;
using namespace messageviewtest;

class MessageViewComposeStyle : public MessageViewFixture,
                                public ::testing::WithParamInterface<uitest::Look> {
protected:
    void SetUp() override {
        MessageViewFixture::SetUp();
        TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
        useLook(GetParam());
    }
    void TearDown() override {
        MessageViewFixture::TearDown();
        TKUserManager::resetSharedInstanceForTesting();
    }
    bool tablet() const { return GetParam().idiom == ui::UserInterfaceIdiom::Pad; }
    bool settled() {
        window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0;
    }
    // The list host of the messages with the message screen's services as the application installs
    // them: the store's, and the real compose screens.
    void showListWithCompose(std::vector<MessageItemPtr> messages) {
        MessageViewServices services = testsupport::storeMessageViewServices();
        compose::installMessageViewServices(services, composetest::realModelServicesShared());
        host = std::make_shared<MessageListHost>(std::move(messages), context_, account_, services);
        navigation = std::make_shared<AppNavigationController>(host);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
    }
    // The compose screen presented over the message screen's navigation once it has settled, and
    // the navigation it is presented in.
    std::pair<ui::NavigationController*, NewMessageViewController*> waitForCompose() {
        ui::NavigationController* presented = nullptr;
        NewMessageViewController* compose = nullptr;
        testsupport::waitUntil([&] {
            presented = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            compose =
                presented ? dynamic_cast<NewMessageViewController*>(presented->topViewController()) : nullptr;
            return compose && compose->isViewLoaded() && settled();
        });
        return {compose ? presented : nullptr, compose};
    }
    void closeCompose() {
        navigation->dismissViewControllerAnimated(false);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !navigation->presentedViewController() && settled(); }));
    }
    // What the look's compose screen covers: the whole window on the phone, a page sheet on the
    // tablet.
    QRectF expectedFrame() const {
        const QSizeF screen = GetParam().screenSize();
        if (!tablet())
            return QRectF(QPointF(), screen);
        const double width = std::min(768.0, screen.width());
        return QRectF((screen.width() - width) / 2, 0, width, screen.height());
    }
    void expectComposeStyle(ui::NavigationController& presented) {
        const auto expected =
            tablet() ? ui::ModalPresentationStyle::PageSheet : ui::ModalPresentationStyle::FullScreen;
        EXPECT_EQ(presented.modalPresentationStyle(), expected);
        EXPECT_EQ(presented.modalPresentationStyle(),
                  NewMessageViewController::presentationStyleForNewMessageViewController());
        EXPECT_EQ(presented.view()->convertRectToView(presented.view()->bounds(), nullptr), expectedFrame());
    }
};

TEST_P(MessageViewComposeStyle, ToolbarAndReplySheetPresentComposeInTheComposeScreensStyle) {
    auto received = htmlMessage(u"received"_s, u"<p>The quarterly figures are in.</p>"_s);
    received->setSubject(u"Figures"_s);
    received->setFrom(address(u"bob@example.test"_s, u"Bob Builder"_s));
    received->addToRecipientsObject(address(u"me@example.test"_s, u"Me"_s));
    received->addCcRecipientsObject(address(u"carol@example.test"_s, u"Carol"_s));
    ASSERT_TRUE(context_->save());
    showListWithCompose({received});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);

    const struct {
        QString name;
        QString sheetEntry; // none: the toolbar's Compose
        ComposeType type;
    } cases[] = {
        {u"new"_s, QString(), ComposeType::NewMessage},
        {u"reply"_s, u"Reply"_s, ComposeType::Reply},
        {u"reply_all"_s, u"Reply All"_s, ComposeType::ReplyAll},
        {u"forward"_s, u"Forward"_s, ComposeType::Forward},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name.toStdString());
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled(); }));
        if (one.sheetEntry.isEmpty()) {
            ASSERT_TRUE(uitest::activate(*window, u"kComposeButtonIdentifier"_s));
        } else {
            ASSERT_TRUE(uitest::activate(*window, u"kReplyButtonIdentifier"_s));
            ASSERT_TRUE(tapSheetRow(waitForSheet(*screen), one.sheetEntry));
        }
        const auto [presented, compose] = waitForCompose();
        ASSERT_TRUE(compose) << "the compose screen is presented";
        EXPECT_EQ(compose->messageType(), one.type);
        if (one.type != ComposeType::NewMessage)
            EXPECT_EQ(compose->message(), received);
        expectComposeStyle(*presented);
        saveScreenshot(u"message_view_compose_"_s + one.name + u"_"_s + GetParam().name());
        ASSERT_NO_FATAL_FAILURE(closeCompose());
    }
}

// A draft shown in the message screen opens again for editing with a tap in its body, on the
// tablet only (the phone's lists open drafts in the compose screen themselves).
TEST_P(MessageViewComposeStyle, ATapInADraftsBodyOpensItForEditingOnTheTablet) {
    auto draft = message(u"draft"_s, 0, drafts_);
    draft->setItemBody(BodyItem::createFromHtml(u"<p>Half a thought about the figures.</p>"_s, context_));
    draft->setSubject(u"Unfinished"_s);
    draft->addToRecipientsObject(address(u"bob@example.test"_s, u"Bob Builder"_s));
    ASSERT_TRUE(context_->save());
    showListWithCompose({draft});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(); }));
    ui::WebEngineView& body = *screen->bodyWebView();
    const QRectF page = body.convertRectToView(body.bounds(), nullptr);
    uitest::tapAt(*window, QPointF(page.center().x(), page.bottom() - 40));
    if (!tablet()) {
        testsupport::drainMainQueue();
        EXPECT_FALSE(navigation->presentedViewController()) << "the phone's tap opens nothing";
        return;
    }
    const auto [presented, compose] = waitForCompose();
    ASSERT_TRUE(compose) << "the tap opens the draft in the compose screen";
    EXPECT_EQ(compose->message(), draft) << "the compose screen edits the draft itself";
    EXPECT_EQ(compose->subjectText(), u"Unfinished"_s);
    expectComposeStyle(*presented);
    saveScreenshot(u"message_view_compose_draft_"_s + GetParam().name());
    ASSERT_NO_FATAL_FAILURE(closeCompose());
}

INSTANTIATE_TEST_SUITE_P(Looks, MessageViewComposeStyle, ::testing::ValuesIn(uitest::kScreenLooks),
                         [](const ::testing::TestParamInfo<uitest::Look>& info) {
                             return info.param.name().replace(u'-', u'_').toStdString();
                         });

} // namespace message_view_compose_style_test
