// The feedback, legal notices and privacy policy screens, driven offscreen with real Qt events, the
// feedback mail checked in the store and the privacy page loaded from an HTTPS peer.
#include "ui/support/SupportScreens.h"

#include "HttpsPagePeer.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/services/SendMailService.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/WebViewUtils.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

namespace support_screens_test {

using namespace ui;

// Drives the feedback, legal notices and privacy policy screens inside a navigation controller in
// an offscreen window. SetUp builds a store in a temporary directory, makes it the shared one and
// saves an account there. A feedback screen gets that account and services_, so tapping its bar
// button sends through the outbox, and feedbackMails() then reads the result back through a
// separate context. The web pages load asynchronously, so the tests poll for their text before
// they look at layout, alerts or pixels. TearDown undoes the process-wide state: open alerts,
// layout direction and shared store.
class SupportScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and the test body is then skipped.
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        // Made shared before the tests run, because feedbackMails() asks for a new context without
        // naming a stack.
        StoreStack::setSharedInstance(stack_);
        context_ = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            QStringLiteral("mail.example.test"), QStringLiteral("https"), 443, QStringLiteral("me"),
            QStringLiteral("CORP"), QString(), false, context_);
        ASSERT_TRUE(account_);
        // The save puts the account in the store itself. Sending is handed just its object ID, and
        // the mail is later read through another context, so an account known to context_ alone
        // would not do.
        ASSERT_TRUE(context_->save());
        // The pixel areas given to pageHasInk() and the full-width checks are laid out for this
        // size of 375 by 667.
        window_ = std::make_shared<Window>(QRectF(0, 0, 375, 667));
        settings_ = std::make_shared<ViewController>();
        // The settings screen's navigation controller in the application (its bar in the accent).
        navigation_ = std::make_shared<AppNavigationController>(settings_);
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
    }
    // Takes things down from the top: alerts, then a presented sheet, then the window. A test
    // stopped early by a failed ASSERT may leave any of these open, so nothing here relies on the
    // test having closed them.
    void TearDown() override {
        for (const auto& alert : AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        navigation_->dismissViewControllerAnimated(false);
        window_.reset();
        // Events still queued are delivered while the store stack is still the shared one.
        QCoreApplication::sendPostedEvents();
        // The direction belongs to the application object, not to the window, so a test that ended
        // right to left would otherwise pass it on to the next.
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        StoreStack::setSharedInstance(nullptr);
    }
    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window_, name); }
    // Taps the item through its bar view, which must be a Button. A failed ASSERT leaves this
    // helper only; the calling test goes on.
    void tapItem(const std::shared_ptr<BarButtonItem>& item) {
        auto* button = dynamic_cast<Button*>(item->barView().get());
        ASSERT_NE(button, nullptr);
        uitest::tap(*button);
    }
    // Fetches without a predicate, so it returns every message in the store, not just feedback.
    // That works as a count of sent mails because each test starts with a fresh directory. A
    // failed fetch gives an empty list, as an empty store does.
    std::vector<MessageItemPtr> feedbackMails() {
        const auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        // A context of its own, kept while the test reads the mails' relationships.
        reader_ = ManagedObjectContextUtils::createContext();
        // The new context does not see unsaved objects of context_, so a mail found here has
        // really been saved.
        auto found = reader_->fetch<MessageItem>(request);
        return found ? *found : std::vector<MessageItemPtr>{};
    }
    // Looks for one dark pixel in the area, sampling every third column and row. For QRectF(0, 80,
    // 375, 200) that is x from 0 to 372 and y from 80 to 278, 125 by 67 samples. Lightness runs
    // from 0 to 255, so below 100 means text rather than a pale background.
    bool pageHasInk(const QRectF& area) {
        const QImage image = window_->snapshot();
        for (int y = int(area.top()); y < int(area.bottom()); y += 3)
            for (int x = int(area.left()); x < int(area.right()); x += 3)
                if (image.pixelColor(x, y).lightness() < 100)
                    return true;
        return false;
    }

    // Declared first and therefore destroyed last: the directory must still exist while the stack
    // and the contexts below are released.
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    // Replaced by each feedbackMails() call, so read what is needed from one result before asking
    // for the next.
    store::ManagedObjectContextPtr reader_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<Window> window_;
    // Outlives a single navigation controller: the test of the looks puts it at the root of a new
    // one in each round.
    std::shared_ptr<ViewController> settings_;
    std::shared_ptr<NavigationController> navigation_;
    // The feedback mail through the process's outbox.
    SupportServices services_{[](const store::ManagedObjectID& account, const QString& text) {
        // Passes on the account's ID and the text as the screen hands them over, so the mail's
        // body can be compared with the field's text character by character.
        return sendFeedbackMailThroughOutbox(*SendMailService::sharedInstance(), account, text);
    }};
};

// Checks both ends of one rule: device details alone are not feedback, but once something is typed
// the details go along unchanged.
TEST_F(SupportScreens, FeedbackRefusesTheBareDeviceBlockAndSendsWhatTheUserSees) {
    for (const LayoutDirection direction : {LayoutDirection::LeftToRight, LayoutDirection::RightToLeft}) {
        // Set before the screen is created, so that its views are built in this direction.
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto feedback = std::make_shared<FeedbackViewController>(account_, services_);
        auto sheet = std::make_shared<AppNavigationController>(feedback);
        sheet->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
        navigation_->presentViewController(sheet, false);
        window_->layoutIfNeeded();
        FeedbackTextView* field = feedback->feedbackTextView();
        // The memory figures change from call to call: the block is the one the screen made.
        const QString block = feedback->feedbackTextDevicePart() + u"\n"_qs;
        // The line break added above is one of the seven, so the device part itself holds six.
        EXPECT_EQ(block.count(u'\n'), 7);
        EXPECT_TRUE(block.startsWith(u"Device Model: "_qs));
        // Two empty lines come before the block and the cursor stands at 0, so typing starts above
        // the device details without moving them.
        EXPECT_EQ(field->text(), u"\n\n"_qs + block);
        EXPECT_EQ(field->editor()->textCursor().position(), 0);
        EXPECT_DOUBLE_EQ(*feedback->heightForRowAtIndexPath(*feedback->tableView(), {0, 0}), 240.0);
        // The field is never empty on opening, so its placeholder has no place.
        EXPECT_TRUE(field->placeholderLabel()->isHidden());
        saveScreenshot(direction == LayoutDirection::LeftToRight ? u"feedback_ltr"_qs : u"feedback_rtl"_qs);

        // Only the block with spaces and line breaks around it: refused, the screen stays.
        field->setText(u"  \n\n"_qs + block + u"\n  "_qs);
        // The field now differs from its opening text in white space alone, which must not count
        // as feedback.
        tapItem(feedback->navigationItem().rightBarButtonItem());
        testsupport::waitUntil([&] { return !AlertView::visibleAlertViews().empty(); }, 2.0);
        // Fatal, because front() on an empty list below would be undefined.
        ASSERT_EQ(AlertView::visibleAlertViews().size(), 1u);
        EXPECT_EQ(AlertView::visibleAlertViews().front()->message(), u"Enter some feedback text"_qs);
        AlertView::visibleAlertViews().front()->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(navigation_->presentedViewController(), sheet.get());
        EXPECT_TRUE(feedbackMails().empty());
        // Frees the navigation controller to present the next round's sheet.
        navigation_->dismissViewControllerAnimated(false);
    }

    // Typed above the block (real key events): sent with the empty lines and the block, as shown.
    auto feedback = std::make_shared<FeedbackViewController>(account_, services_);
    // The loop leaves the application right to left, so this last part runs in that direction too,
    // until TearDown resets it.
    auto sheet = std::make_shared<AppNavigationController>(feedback);
    navigation_->presentViewController(sheet, false);
    window_->layoutIfNeeded();
    QPlainTextEdit* editor = feedback->feedbackTextView()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, u"The list scrolls slowly."_qs);
    // Taken before the tap, since the sheet goes away on success and this is what the mail's body
    // must equal.
    const QString shown = feedback->feedbackTextView()->text();
    EXPECT_TRUE(shown.startsWith(u"The list scrolls slowly.\n\n"_qs));
    tapItem(feedback->navigationItem().rightBarButtonItem());
    // Checked straight after the tap; the wait below then covers the closing of the sheet.
    EXPECT_TRUE(AlertView::visibleAlertViews().empty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation_->presentedViewController(); }));
    const auto mails = feedbackMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails.front()->subject(), u"Feedback for Tovrin Teku Mail for iOS"_qs);
    EXPECT_EQ(mails.front()->itemBody()->body(), shown);
    // Fatal for the sake of the next line, which dereferences begin().
    ASSERT_EQ(mails.front()->toRecipients().size(), 1u);
    EXPECT_EQ((*mails.front()->toRecipients().begin())->emailAddress(),
              SettingsFeedback::feedbackMailboxAddress());
    // The two account objects come from different contexts, so their IDs are compared, not the
    // pointers.
    EXPECT_EQ(mails.front()->exchangeAccount()->objectID(), account_->objectID());
}

// The failing counterpart of the send above: the sheet must stay open with the text intact, so the
// user loses nothing.
TEST_F(SupportScreens, AFeedbackMailThatCannotBeSavedKeepsTheScreenAndSaysSo) {
    auto feedback = std::make_shared<FeedbackViewController>(account_, services_);
    navigation_->presentViewController(std::make_shared<AppNavigationController>(feedback), false);
    window_->layoutIfNeeded();
    feedback->feedbackTextView()->setText(u"A short note"_qs);
    // The account is gone by the time of sending: nothing can be saved for it.
    context_->deleteObject(account_);
    // Without the save the deletion would exist in context_ alone and the store would still hold
    // the account.
    ASSERT_TRUE(context_->save());
    tapItem(feedback->navigationItem().rightBarButtonItem());
    // No wait here: the alert must be up by the time the tap returns.
    ASSERT_EQ(AlertView::visibleAlertViews().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlertViews().front()->title(), u"Cannot Send Feedback"_qs);
    EXPECT_TRUE(navigation_->presentedViewController() != nullptr);
    EXPECT_EQ(feedback->feedbackTextView()->text(), u"A short note"_qs);
    EXPECT_TRUE(feedbackMails().empty());
}

TEST_F(SupportScreens, LegalNoticesShowTheBundleTextAsAPage) {
    for (const LayoutDirection direction : {LayoutDirection::LeftToRight, LayoutDirection::RightToLeft}) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto legal = std::make_shared<LegalNoticesViewController>();
        legal->setTitle(u"Legal Notices"_qs);
        navigation_->pushViewController(legal, false);
        window_->layoutIfNeeded();
        // The page loads in the background, so its text is polled for, up to 20 seconds.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return legal->licenseView()->plainText().contains(u"Vesquor legal notices"_qs); }, 20.0));
        EXPECT_EQ(legal->licenseView()->frame().size(), legal->view()->bounds().size());
        // Text in the document does not mean it has been painted, so the screenshot waits for dark
        // pixels too.
        ASSERT_TRUE(testsupport::waitUntil([&] { return pageHasInk(QRectF(0, 80, 375, 200)); }, 10.0));
        saveScreenshot(direction == LayoutDirection::LeftToRight ? u"legal_notices_ltr"_qs
                                                                 : u"legal_notices_rtl"_qs);
        navigation_->popViewControllerAnimated(false);
    }
}

// The legal notices and the privacy policy in the four looks, each page in a window of the look's
// size (the harness checks that the page keeps its view's width and its text size at the largest
// text). The legal notices' page is the text page as it stands, in the engine's own face.
TEST_F(SupportScreens, LegalNoticesAndThePrivacyPolicyInEveryLook) {
    // One peer serves all rounds; each round's screen is given its address and certificate anew.
    testsupport::HttpsPagePeer peer;
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        // Made before the window and kept until the round ends, so that both pages are built and
        // captured under this look.
        uitest::LookSetUp setUp(look);
        // Takes the place of the fixture's window, as the size changes with the look; TearDown
        // then releases the last one.
        window_ = std::make_shared<Window>(QRectF(QPointF(), look.screenSize()));
        navigation_ = std::make_shared<AppNavigationController>(settings_);
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        auto legal = std::make_shared<LegalNoticesViewController>();
        legal->setTitle(u"Legal Notices"_qs);
        navigation_->pushViewController(legal, false);
        window_->layoutIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return legal->licenseView()->plainText().contains(u"Vesquor legal notices"_qs); }, 20.0));
        // The page must carry the rule for the text size now in force; trim() removes the white
        // space around the style element's content.
        EXPECT_EQ(legal->licenseView()->stringByEvaluatingJavaScriptFromString(
                      u"document.querySelector('style').textContent.trim()"_qs),
                  WebViewUtils::styleRuleForDynamicType());
        saveScreenshot(u"legal_notices_"_qs + look.name());
        navigation_->popViewControllerAnimated(false);

        auto privacy = std::make_shared<PrivacyPolicyViewController>();
        privacy->setPrivacyPolicyUrlString(peer.url(u"/about/legal/privacy/plain.html"_qs));
        privacy->setTitle(u"Privacy Policy"_qs);
        // The address and the certificate are both set before the push, so they are in place
        // whenever the view starts to load.
        privacy->trustServerCertificate(peer.certificateDer());
        navigation_->pushViewController(privacy, false);
        window_->layoutIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return privacy->policyView()->plainText().contains(u"Privacy policy of the outside page"_qs);
            },
            20.0));
        saveScreenshot(u"privacy_"_qs + look.name());
        navigation_->popViewControllerAnimated(false);
    }
}

TEST_F(SupportScreens, ThePrivacyPolicyLoadsOverHttpsAndFailuresOfItsOwnPageAreShown) {
    testsupport::HttpsPagePeer peer;
    for (const LayoutDirection direction : {LayoutDirection::LeftToRight, LayoutDirection::RightToLeft}) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto privacy = std::make_shared<PrivacyPolicyViewController>();
        privacy->setPrivacyPolicyUrlString(peer.url(u"/about/legal/privacy/plain.html"_qs));
        privacy->setTitle(u"Privacy Policy"_qs);
        privacy->trustServerCertificate(peer.certificateDer());
        navigation_->pushViewController(privacy, false);
        window_->layoutIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return privacy->policyView()->plainText().contains(u"Privacy policy of the outside page"_qs);
            },
            20.0));
        // The loading view must be gone once the page's text is there.
        EXPECT_EQ(privacy->loadingView()->superview(), nullptr);
        // Reports an unexpected alert with its title and message, which tells more than a failed
        // check for an empty list.
        for (const auto& alert : AlertView::visibleAlertViews())
            ADD_FAILURE() << "alert: " << alert->title().toStdString() << " / "
                          << alert->message().toStdString();
        // The application's text scaling reached the page; the page's own script did not run.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // Polled, since the script may reach the page later than its text does.
            return privacy->policyView()->stringByEvaluatingJavaScriptFromString(
                       u"typeof setWebkitFontSizeAdjustToPercentage"_qs) == u"function"_qs;
        }));
        EXPECT_EQ(privacy->policyView()->stringByEvaluatingJavaScriptFromString(u"document.title"_qs),
                  u"Outside"_qs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pageHasInk(QRectF(0, 64, 375, 100)); }, 10.0));
        saveScreenshot(direction == LayoutDirection::LeftToRight ? u"privacy_ltr"_qs : u"privacy_rtl"_qs);
        navigation_->popViewControllerAnimated(false);
    }

    // An untrusted certificate: the page itself fails, the alert shows.
    auto failing = std::make_shared<PrivacyPolicyViewController>();
    // The same address that loaded above, but without trustServerCertificate(), so the certificate
    // is the one thing that differs.
    failing->setPrivacyPolicyUrlString(peer.url(u"/about/legal/privacy/plain.html"_qs));
    navigation_->pushViewController(failing, false);
    window_->layoutIfNeeded();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !AlertView::visibleAlertViews().empty(); }, 20.0));
    EXPECT_EQ(AlertView::visibleAlertViews().front()->title(),
              u"Cannot Load Privacy Policy. Try Again Later."_qs);
    // A failed load must remove the loading view as well, or it would keep covering the screen.
    EXPECT_EQ(failing->loadingView()->superview(), nullptr);
    // Cleared so that the closing check for no alerts sees only what the two calls below cause.
    AlertView::visibleAlertViews().front()->dismissWithClickedButtonIndex(0, false);

    // A cancelled load of the page, and a failure of another address, are only logged.
    const QString address = failing->privacyPolicyUrlString();
    // The page's own address with the code of a cancelled load: the address alone would call for
    // an alert, the code rules it out.
    failing->didFailLoadWithError(
        *failing->policyView(),
        fnd::Error(u"NSURLErrorDomain"_qs, -999, {{u"NSErrorFailingURLStringKey"_qs, address}}));
    // The opposite pairing: a code that is not a cancellation, but for an address other than the
    // page's.
    failing->didFailLoadWithError(*failing->policyView(), fnd::Error(u"NSURLErrorDomain"_qs, -1004,
                                                                     {{u"NSErrorFailingURLStringKey"_qs,
                                                                       u"https://elsewhere.test/x.css"_qs}}));
    EXPECT_TRUE(AlertView::visibleAlertViews().empty());
}

} // namespace support_screens_test
