// Compose's Cancel for a meeting's cancellation mail, in the application as it composes itself
// (ApplicationComposition::compose()), against the real server (SOGo on loopback), with real taps
// offscreen:
//
// - alice's own meeting with bob (stored over CalDAV by python3-caldav, brought by a calendar Sync)
//   in the event details the composition's services make; Delete, "Delete & Comment": the
//   cancellation mail opens in compose, linked to the meeting; Cancel offers only "Discard Changes",
//   which closes compose and leaves the meeting as it was: in the store (not marked for delete) and,
//   after another calendar Sync, in alice's calendar over CalDAV; the mail made for it is gone.
// - a draft of a cancellation mail (its kind kept, no meeting linked: drafts carry none) opened
//   again: Cancel offers the ordinary draft prompt.
//
// Screenshots of the discard prompt in the four looks.
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "SheetDriving.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/ApplicationComposition.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "calendar/CalendarItem.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/compose/ComposeServices.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EventDetailsViewController.h"

#include <QtCore/QJsonDocument>
#include <gtest/gtest.h>

namespace cancellation_mail_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kMeetingsScript = QStringLiteral(VESQUOR_MEETINGS_SCRIPT);

QJsonDocument meetingsTool(const QStringList& arguments) {
    return QJsonDocument::fromJson(sogomail::pythonTool(kMeetingsScript, arguments));
}

class CancellationMailSogo : public sogomail::InboxWithDownloadsTest {
protected:
    CancellationMailSogo()
        : InboxWithDownloadsTest(u"vqcancel-"_s) {}
    void adjustAccount(TKExchangeAccount& account) override { account.setPrimarySMTPAddress(sogo::kAddress); }

    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        if (HasFatalFailure())
            return;
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        SendMailService::resetSharedInstanceForTesting();
        composition.emplace(ApplicationComposition::compose(processModelServices()));
        SendMailService::sharedInstance()->startSendMailProcessing();
    }
    void TearDown() override {
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        if (!tag.isEmpty())
            meetingsTool(QStringList{u"purge"_s, tag} + uids);
        if (composition)
            composition->tearDown();
        composition.reset();
        SendMailService::resetSharedInstanceForTesting();
        InboxWithDownloadsTest::TearDown();
    }

    void show(const uitest::Look& look, const std::shared_ptr<ui::ViewController>& screen) {
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        window = std::make_shared<ui::Window>(QRectF(QPointF(), look.screenSize()));
        navigation = std::make_shared<AppNavigationController>(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }

    // The meeting with that uid as a calendar Sync of alice's account brings it into `context`.
    CalendarItemPtr syncedMeeting(const QString& uid, const store::ManagedObjectContextPtr& context) {
        const auto calendar = Folder::getFolderForAccountId(accountId, FolderTypeCalendar, context);
        EXPECT_TRUE(calendar);
        if (!calendar)
            return nullptr;
        CalendarItemPtr item;
        testsupport::waitUntil(
            [&] {
                fnd::Error error;
                setuptestsupport::syncFolderContent(accountId, {calendar->folderId()}, nullptr, &error);
                auto request = store::FetchRequest::withEntityName(CalendarItem::entityName());
                request.predicate = store::key(_CalendarItemAttributes::uid) == uid;
                item = StoreLog::fetchFirst<CalendarItem>(context, request);
                return item != nullptr;
            },
            60);
        return item;
    }

    // The compose screen presented over the navigation, once its editor page has loaded.
    NewMessageViewController* presentedCompose() {
        NewMessageViewController* compose = nullptr;
        const bool shown = testsupport::waitUntil(
            [&] {
                auto* over = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
                compose = over ? dynamic_cast<NewMessageViewController*>(over->topViewController()) : nullptr;
                return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded() &&
                       ui::Animation::runningCount() == 0;
            },
            60);
        if (shown)
            window->layoutIfNeeded();
        return shown ? compose : nullptr;
    }

    // Cancel tapped; the titles of the sheet it opened, once the sheet is shown whole.
    QStringList cancelSheetTitles() {
        EXPECT_TRUE(uitest::activate(*window, u"composeCancelButton"_s));
        CustomActionSheet* sheet = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            sheet = uitest::visibleSheet(*window);
            return sheet && sheet->alpha() == 1.0 && ui::Animation::runningCount() == 0;
        }));
        return sheet ? uitest::sheetTitles(*sheet) : QStringList();
    }

    std::optional<ApplicationComposition> composition;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
    QStringList uids;
};

} // namespace

TEST_F(CancellationMailSogo, DeleteWithACommentThenCancelOnlyDiscardsAndTheMeetingStays) {
    ASSERT_TRUE(composition->calendar && composition->calendar->eventDetails);
    // A meeting per look, all stored before the first Sync (the server's sync state counts in whole
    // seconds: a meeting stored in the second of a Sync could be missed by the next).
    int day = 1;
    for (const uitest::Look& look : uitest::kScreenLooks) {
        uids << tag + u"-"_s + look.name();
        meetingsTool({u"organise"_s, uids.last(), tag + u" planning "_s + look.name(),
                      u"2027-11-0%1T10:00:00Z"_s.arg(day++)});
    }
    for (const uitest::Look& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        const uitest::LookSetUp set(look);
        const QString uid = tag + u"-"_s + look.name();
        const QString subject = tag + u" planning "_s + look.name();
        const auto synced = syncedMeeting(uid, ManagedObjectContextUtils::createContext());
        ASSERT_TRUE(synced) << "alice's meeting never came";
        ASSERT_TRUE(synced->isSelfOrganizedMeeting());

        const auto details = std::make_shared<EventDetailsViewController>(
            synced, EventDetailsScreen::DeletedCallback{}, *composition->calendar->eventDetails);
        show(look, details);
        const CalendarItemPtr meeting = details->calendarItem();
        ASSERT_TRUE(meeting);
        ASSERT_TRUE(uitest::activate(*window, u"EventDetailsDeleteButton"_s));
        ASSERT_TRUE(uitest::tapSheetRow(*window, u"Delete & Comment"_s));
        NewMessageViewController* compose = presentedCompose();
        ASSERT_TRUE(compose) << "no compose screen for the cancellation";
        EXPECT_EQ(compose->subjectText(), u"Canceled: "_s + subject);
        const std::weak_ptr<MessageItem> mail = compose->message();
        ASSERT_TRUE(compose->message()->associatedCalendarItemToBeDeleted());
        EXPECT_EQ(compose->message()->associatedCalendarItemToBeDeleted()->uid(), uid);

        EXPECT_EQ(cancelSheetTitles(), QStringList{u"Discard Changes"_s});
        uitest::saveScreenshot(*window, u"compose-cancellation-discard-prompt-"_s + look.name());
        ASSERT_TRUE(uitest::tapSheetRow(*window, u"Discard Changes"_s));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return navigation->presentedViewController() == nullptr && ui::Animation::runningCount() == 0;
            },
            10))
            << "compose stayed";
        // The details stay, the meeting as it was; the mail made for the cancellation is gone.
        EXPECT_EQ(navigation->topViewController(), details.get());
        testsupport::drainMainQueue();
        EXPECT_TRUE(mail.expired() || mail.lock()->isDeleted());
        EXPECT_FALSE(meeting->isDeleted());
        EXPECT_FALSE(meeting->isMarkedForDeleteValue());
        const auto reread = syncedMeeting(uid, ManagedObjectContextUtils::createContext());
        ASSERT_TRUE(reread) << "the meeting left the store";
        EXPECT_FALSE(reread->isMarkedForDeleteValue());
        EXPECT_FALSE(meetingsTool({u"event"_s, uid}).isNull()) << "the meeting left alice's calendar";
    }
}

TEST_F(CancellationMailSogo, ADraftOfACancellationMailGetsTheDraftPrompt) {
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    const auto drafts = Folder::getFolderForAccountId(accountId, FolderTypeDrafts, context);
    ASSERT_TRUE(drafts);
    // As the draft writer keeps a cancellation mail: its kind, no meeting.
    auto draft = MessageItem::insertInManagedObjectContext(context);
    draft->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId, context));
    draft->setParentFolder(drafts);
    draft->setSubject(u"Canceled: "_s + tag + u" review"_s);
    draft->setMeetingResponseTypeValue(NewMessageViewController::kMeetingCancellationResponseType);
    draft->setIsClientOnlyContentValue(true);
    ASSERT_TRUE(context->save());

    const auto compose =
        NewMessageViewController::createForComposeWithMessage(draft, context, *composition->composeServices);
    show(uitest::kScreenLooks[0], std::make_shared<ui::ViewController>());
    NewMessageViewController::presentInNavigationController(compose, navigation.get());
    ASSERT_TRUE(presentedCompose());
    EXPECT_EQ(cancelSheetTitles(), (QStringList{u"Save Draft"_s, u"Delete Changes"_s}));
    ASSERT_TRUE(uitest::tapSheetRow(*window, u"Delete Changes"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }, 10));
    // The draft stays as it was.
    EXPECT_FALSE(draft->isDeleted());
    context->deleteObject(draft);
    EXPECT_TRUE(context->save());
}

} // namespace cancellation_mail_sogo_test
