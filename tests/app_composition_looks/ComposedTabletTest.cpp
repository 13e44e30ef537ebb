// The tablet as the application composes it (ApplicationComposition::compose(), no stand-in for any
// pane): the home container's menu column and the mail list beside the message pane, before and after a
// message is chosen, and the calendar beside its event details, in the tablet's looks (left to right and
// right to left, the default and the largest text), for a person to look at; the harness's look checks run on
// every shot. The screen tests of one area shoot their own screen beside recording panes; these shots show
// what a user sees beside it.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "calendar/CalendarItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/TableView.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/messageview/MessageViewController.h"
#include "util/CalendarSharedCalendar.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace composed_tablet_test {

using namespace Qt::StringLiterals;

// A store with one account, its Inbox and a few messages, the account logged on.
class Mailbox {
public:
    Mailbox() {
        EXPECT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        auto coordinator = store::PersistentStoreCoordinator::create(stack_->managedObjectModel());
        EXPECT_TRUE(coordinator->addPersistentStore(
            stack_->storePath(), PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions()));
        stack_->setPersistentStoreCoordinator(coordinator);
        StoreStack::setSharedInstance(stack_);
        Settings::clearCachedSettings();
        context = stack_->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443,
                                                               u"me"_s, u"CORP"_s, QString(), false, context);
        account->setPrimarySMTPAddress(u"me@example.test"_s);
        inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox, u"1"_s,
                                                    account);
        inbox->setItemSyncDate(fnd::Date::now().addingTimeInterval(-600));
        calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, u"calendar"_s, u"0"_s,
                                                       FolderTypeCalendar, u"1"_s, account);
        calendar->setItemSyncDate(fnd::Date::now().addingTimeInterval(-600));
        EXPECT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        stack_->registerForSaveMerges();
    }
    ~Mailbox() {
        stack_->unregisterForSaveMerges();
        TKUserManager::resetSharedInstanceForTesting();
        StoreStack::setSharedInstance(nullptr);
        context.reset();
        stack_.reset();
    }
    void add(const QString& subject, const QString& from, double minutesAgo, bool read) {
        auto message = MessageItem::insertInManagedObjectContext(context);
        message->setItemId(u"item-%1"_s.arg(++serial_));
        message->setSubject(subject);
        message->setThreadTopic(subject);
        message->setDateTimeReceived(fnd::Date::now().addingTimeInterval(-60 * minutesAgo));
        message->setIsReadValue(read);
        message->setBodyPreview(u"The first words of "_s + subject.toLower() + u'.');
        message->setExchangeAccount(account);
        message->setParentFolder(inbox);
        message->setConversationId(message->itemId());
        message->setFrom(MessageEmailAddress::createWithEmailAddress(
            from.toLower().replace(u' ', u'.') + u"@example.test"_s, from, context));
        ManagedObjectConversation::findOrCreateWithConversationId(message->itemId(), inbox, account)
            ->addMessagesObject(message);
        EXPECT_TRUE(context->save());
    }

    // A timed event of today, from `hour` for `hours`.
    void addEvent(const QString& subject, int hour, int hours) {
        const fnd::Calendar& shared = CalendarSharedCalendar::sharedCalendar();
        fnd::DateComponents parts = shared.components(
            fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day, fnd::Date::now());
        parts.hour = hour;
        parts.minute = 0;
        const fnd::Date start = shared.dateFromComponents(parts).value_or(fnd::Date::now());
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"event-%1"_s.arg(++serial_));
        item->setUid(u"uid-%1"_s.arg(serial_));
        item->setSubject(subject);
        item->setLocation(u"Room 4"_s);
        item->setStart(start);
        item->setEnd(start.addingTimeInterval(3600.0 * hours));
        item->setIsAllDayEvent(false);
        item->setResponseType(1);
        item->setExchangeAccount(account);
        item->setFolder(calendar);
        EXPECT_TRUE(context->save());
    }

    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> inbox;
    std::shared_ptr<Folder> calendar;

private:
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    int serial_ = 0;
};

class ComposedTablet : public uitest::ScreenFixture {
protected:
    void TearDown() override {
        uitest::ScreenFixture::TearDown();
        if (composition_)
            composition_->tearDown();
    }
    // The application composed anew in the look (a direction or text size is the device's before
    // the application starts).
    ApplicationComposition& composeIn(const uitest::Look& look) {
        if (composition_) {
            uitest::ScreenFixture::TearDown();
            composition_->tearDown();
        }
        useLook(look);
        composition_.emplace(ApplicationComposition::compose(processModelServices()));
        return *composition_;
    }
    Mailbox mailbox_;
    std::optional<ApplicationComposition> composition_;
};

// The mail pane of the composed application: the Inbox beside the message pane (its placeholder
// while no message is chosen), then a message chosen, in each tablet look.
TEST_F(ComposedTablet, TheMailListBesideTheMessagePane) {
    mailbox_.add(u"Budget 2027"_s, u"Ann Lee"_s, 5, false);
    mailbox_.add(u"Lunch on Friday"_s, u"Bob Builder"_s, 70, true);
    mailbox_.add(u"Release notes"_s, u"Frank Ocean"_s, 60 * 30, false);
    const uitest::Look looks[] = {
        {ui::UserInterfaceIdiom::Pad, false, false},
        {ui::UserInterfaceIdiom::Pad, true, false},
        {ui::UserInterfaceIdiom::Pad, false, true},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name().toStdString());
        ApplicationComposition& composition = composeIn(look);
        ASSERT_TRUE(composition.home.mailInterface);
        // The tablet's container, as the shell shows it once an account is signed on: the menu column
        // beside the mail pane.
        const auto container = composition.home.mailInterface->containerViewController(mailbox_.context);
        ASSERT_TRUE(container);
        show(container);
        container->didTapMailButton();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (auto* table = dynamic_cast<ui::TableView*>(widget);
                    table && table->numberOfSections() > 0 && table->numberOfRowsInSection(0) == 3)
                    return true;
            return false;
        }));
        saveScreenshot(u"composed_tablet_mail_"_s + look.name());
        ASSERT_TRUE(uitest::activate(*window, u"Lunch on Friday"_s));
        MessageViewController* pane = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (auto* view = dynamic_cast<ui::View*>(widget))
                    if (auto* shown = dynamic_cast<MessageViewController*>(view->viewController()))
                        if (shown->message() && shown->message()->subject() == u"Lunch on Friday"_s)
                            pane = shown;
            return pane != nullptr;
        }));
        saveScreenshot(u"composed_tablet_mail_chosen_"_s + look.name());
    }
}

// The calendar pane of the composed application: the day view beside the event details the
// calendar shows for the day's first event, in each tablet look.
TEST_F(ComposedTablet, TheCalendarBesideItsEventDetails) {
    mailbox_.addEvent(u"Design review"_s, 10, 2);
    mailbox_.addEvent(u"Customer call"_s, 11, 2);
    const uitest::Look looks[] = {
        {ui::UserInterfaceIdiom::Pad, false, false},
        {ui::UserInterfaceIdiom::Pad, true, false},
        {ui::UserInterfaceIdiom::Pad, false, true},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name().toStdString());
        ApplicationComposition& composition = composeIn(look);
        ASSERT_TRUE(composition.home.mailInterface);
        const auto container = composition.home.mailInterface->containerViewController(mailbox_.context);
        ASSERT_TRUE(container);
        show(container);
        container->didTapCalendarButton();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            QString why;
            return uitest::findVisible(*window, u"Design review"_s, &why) != nullptr;
        }));
        saveScreenshot(u"composed_tablet_calendar_"_s + look.name());
    }
}

} // namespace composed_tablet_test
