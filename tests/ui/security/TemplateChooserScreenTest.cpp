// The rights-template chooser on a real store: the no-protection row and the account's templates,
// the check mark, the choice reported when the screen closes (at once on the tablet idiom), the
// refresh through a stand-in requester (success rebuilds the rows, failure keeps them), the
// template details screen, and its screenshot ("rights-template-chooser.png").
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/setup/RightsManagementTemplatesRequest.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/security/RightsTemplateChooserViewController.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace template_chooser_screen_test {

using namespace ui;

// Answers a refresh with a new list written to the store (or with a failure) on the main queue.
class StandInRequester : public RightsManagementTemplatesRequester {
public:
    // Has to be set before the first refresh: the queued answer uses it to reach the store.
    std::shared_ptr<TKExchangeAccount> account;
    // Read when the queued answer runs, not when the request is made, so it must keep its value
    // until the refresh has ended.
    bool fail = false;
    // Raised during the call itself, so a test can check it before the answer arrives.
    int requests = 0;
    std::shared_ptr<AsyncOperationHandle>
    requestAsyncRightsManagementTemplates(std::function<void()> success,
                                          std::function<void(const fnd::Error&)> failure, const QString&,
                                          fnd::Error*) override {
        ++requests;
        auto handle = std::make_shared<AsyncOperationHandle>(nullptr, QStringLiteral("templates"));
        // Answering later lets a test see the control while it is still refreshing. The block
        // holds a plain this, so the requester must live until it has run; the refresh test waits
        // for that.
        fnd::DispatchQueue::main()->async([this, success, failure] {
            // A failure returns before the store is touched, so the chooser still has its old
            // templates to show, and only one of the two callbacks runs.
            if (fail) {
                failure(fnd::Error(QStringLiteral("test"), 7));
                return;
            }
            // The old templates go first, so the new list replaces them: one template is left
            // afterwards, not three.
            RightsManagementTemplate::deleteAllRightsManagementTemplatesInAccount(account);
            auto fresh = std::make_shared<RightsMgmtTemplate>();
            fresh->templateID = QStringLiteral("t-new");
            fresh->templateName = QStringLiteral("Partners Only");
            // The template is already in the account's own context when success is called, which
            // is when the chooser may read the list again.
            RightsManagementTemplate::createFromActiveSyncTemplates({fresh}, account->managedObjectContext(),
                                                                    account);
            success();
        });
        return handle;
    }
};

// Gives each test an account with two templates and a requester tied to that account. push shows
// the chooser, the test taps or refreshes, and reported_ collects the ids the chooser hands back.
// With the None row first, t-1 stands at row 1 and t-2 at row 2.
class TemplateChooser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        const auto context = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            QStringLiteral("mail.example.test"), QStringLiteral("https"), 443, QStringLiteral("me"),
            QString(), QString(), false, context);
        QList<std::shared_ptr<RightsMgmtTemplate>> templates;
        // Not in alphabetical order, so the row checks also show that the chooser keeps the order
        // of the list.
        for (const auto& [id, name] :
             {std::pair{"t-1", "Do Not Forward"}, std::pair{"t-2", "Confidential"}}) {
            auto parsed = std::make_shared<RightsMgmtTemplate>();
            parsed->templateID = QString::fromUtf8(id);
            parsed->templateName = QString::fromUtf8(name);
            // The description is made from the name, so the details test can expect "About
            // Confidential" for t-2.
            parsed->templateDescription = QStringLiteral("About ") + QString::fromUtf8(name);
            templates.append(parsed);
        }
        RightsManagementTemplate::createFromActiveSyncTemplates(templates, context, account_);
        ASSERT_TRUE(context->save());
        requester_ = std::make_shared<StandInRequester>();
        requester_->account = account_;
    }
    // Each test sets the idiom it needs; this takes the setting back whichever it was.
    void TearDown() override { Device::currentDevice().setUserInterfaceIdiom(std::nullopt); }

    // The chooser pushed above a root screen (so that it can be popped), in the application's
    // navigation controller as compose shows it (its bar in the accent).
    std::shared_ptr<RightsTemplateChooserViewController> push(const QString& current) {
        window_ = std::make_shared<Window>(QRectF(0, 0, 375, 400));
        navigation_ = std::make_shared<AppNavigationController>(std::make_shared<ViewController>());
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        // Appending, rather than keeping the last id, lets a test see both what was reported and
        // how often.
        auto chooser = std::make_shared<RightsTemplateChooserViewController>(
            current, account_, requester_, [this](const QString& chosen) { reported_.append(chosen); });
        navigation_->pushViewController(chooser, false);
        window_->layoutIfNeeded();
        return chooser;
    }

    // Row 0 is the None row, so the first template is at row 1.
    static QString rowName(RightsTemplateChooserViewController& chooser, qsizetype row) {
        return chooser.tableView()->cellForRowAtIndexPath({0, row})->textLabel()->text();
    }

    // Declared first and so destroyed last, after the store that uses the folder.
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<StandInRequester> requester_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<NavigationController> navigation_;
    QStringList reported_;
};

TEST_F(TemplateChooser, RowsChoiceOnCloseAndScreenshot) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    auto chooser = push(QStringLiteral("t-2"));
    EXPECT_EQ(navigation_->navigationBar()->displayedTitle(), u"Restriction Profiles");
    TableView* table = chooser->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(rowName(*chooser, 0), u"None");
    EXPECT_EQ(rowName(*chooser, 1), u"Do Not Forward");
    // The current id t-2 belongs to the second template, and with None at row 0 that makes row 2.
    EXPECT_EQ(chooser->selectedIndexPath(), std::optional<IndexPath>(IndexPath{0, 2}));

    // Saved with the look checks (the back item in the accent, with its chevron).
    uitest::saveScreenshot(*window_, QStringLiteral("rights-template-chooser"));

    // The tap moves the selection at once, but the id is held back until the screen closes.
    uitest::tap(*table->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(chooser->selectedTemplatedID(), u"t-1");
    EXPECT_EQ(chooser->selectedIndexPath(), std::optional<IndexPath>(IndexPath{0, 1}));
    EXPECT_TRUE(reported_.isEmpty()); // on the phone the choice is told when the screen closes
    navigation_->popViewControllerAnimated(false);
    // Comparing the whole list shows that closing reports the choice exactly once.
    EXPECT_EQ(reported_, QStringList{u"t-1"_qs});
}

TEST_F(TemplateChooser, OnTheTabletTheChoiceIsToldAtOnce) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    auto chooser = push(QStringLiteral("0"));
    // No template has the id "0", and the check mark is on the None row.
    EXPECT_EQ(chooser->selectedIndexPath(), std::optional<IndexPath>(IndexPath{0, 0}));
    uitest::tap(*chooser->tableView()->cellForRowAtIndexPath({0, 2}));
    // The chooser has not been popped here, so the report comes from the tap alone.
    EXPECT_EQ(reported_, QStringList{u"t-2"_qs});
}

TEST_F(TemplateChooser, RefreshRebuildsTheRowsOrKeepsThem) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    auto chooser = push(QStringLiteral("0"));
    requester_->fail = true;
    // A real pull: the finger drags the list down well past the control and lets go.
    window_->layoutIfNeeded();
    // The point is given in the table's coordinates and turned into the window's, which drag works
    // in; a change in the bar's height does not upset it.
    const QPointF top = chooser->tableView()->convertPointToView(QPointF(150, 20), nullptr);
    uitest::drag(*window_, top, top + QPointF(0, 220));
    // The requester's answer is still waiting on the main queue, so the control has not stopped
    // yet.
    EXPECT_TRUE(chooser->refreshControl()->isRefreshing());
    EXPECT_EQ(requester_->requests, 1);
    window_->layoutIfNeeded();
    uitest::saveScreenshot(*window_, QStringLiteral("rights-template-refreshing"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chooser->refreshControl()->isRefreshing(); }));
    // The None row and both old templates are still there after the failure.
    EXPECT_EQ(chooser->tableView()->numberOfRowsInSection(0), 3);

    requester_->fail = false;
    // Sends the control's event directly this time, as the pull itself has been tried above.
    chooser->refreshControl()->sendActionsForControlEvents(ControlEventValueChanged);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !chooser->refreshControl()->isRefreshing(); }));
    window_->layoutIfNeeded();
    // The None row plus the one new template. The count must hold before row 1 is read.
    ASSERT_EQ(chooser->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(rowName(*chooser, 1), u"Partners Only");
    // One request for the pull and one for the event, so neither refresh asked twice.
    EXPECT_EQ(requester_->requests, 2);
}

TEST_F(TemplateChooser, InfoButtonShowsTheTemplate) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    auto chooser = push(QStringLiteral("0"));
    // The cast gives access to the info button, which a plain cell does not offer. Row 2 is the
    // Confidential template.
    auto* cell = dynamic_cast<CheckMarkCell*>(chooser->tableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_NE(cell, nullptr);
    // Laid out first so that the button has its place before the tap aims at it, and again
    // afterwards so that the pushed screen's frames can be compared.
    window_->layoutIfNeeded();
    uitest::tap(*cell->infoButton());
    window_->layoutIfNeeded();
    // The details must open on the same navigation; a null here means that the tap pushed nothing
    // or another kind of screen.
    auto* details = dynamic_cast<IRMTemplateDetailsViewController*>(navigation_->topViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(navigation_->navigationBar()->displayedTitle(), u"Confidential");
    EXPECT_EQ(details->templateDescriptionLabel()->text(), u"About Confidential");
    // The description must start strictly below the name, with no overlap.
    EXPECT_GT(details->templateDescriptionLabel()->frame().top(),
              details->templateNameLabel()->frame().bottom());
}

} // namespace template_chooser_screen_test
