// The store the composed-application look cases show: one account with its Inbox and calendar, a
// few messages, events and folders, the account logged on; nothing is synced.
#pragma once

#include "ScreenHarness.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "calendar/CalendarItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "util/CalendarSharedCalendar.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace composedlooks {

using namespace Qt::StringLiterals;

// A store with one account, its Inbox and a few messages, the account logged on.
class Mailbox {
public:
    // Builds the store bottom up: the stack over a temporary directory, its coordinator with the
    // store file, then the shared instance, and only then the context the records are created in.
    // The checks are EXPECT because googletest's ASSERT macros return from the function and cannot
    // be used in a constructor, so a failed step is reported and the set-up runs on.
    Mailbox() {
        EXPECT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        auto coordinator = store::PersistentStoreCoordinator::create(stack_->managedObjectModel());
        EXPECT_TRUE(coordinator->addPersistentStore(
            stack_->storePath(), PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions()));
        stack_->setPersistentStoreCoordinator(coordinator);
        StoreStack::setSharedInstance(stack_);
        // Runs after the shared store has been swapped, so that settings cached earlier are not
        // carried into this mailbox.
        Settings::clearCachedSettings();
        context = stack_->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443,
                                                               u"me"_s, u"CORP"_s, QString(), false, context);
        account->setPrimarySMTPAddress(u"me@example.test"_s);
        inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox, u"1"_s,
                                                    account);
        // Ten minutes ago, in seconds; the calendar and the folders added later get the same
        // offset.
        inbox->setItemSyncDate(fnd::Date::now().addingTimeInterval(-600));
        calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, u"calendar"_s, u"0"_s,
                                                       FolderTypeCalendar, u"1"_s, account);
        calendar->setItemSyncDate(fnd::Date::now().addingTimeInterval(-600));
        // The account and both folders are saved before the account's id is handed to the user
        // manager.
        EXPECT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        stack_->registerForSaveMerges();
    }
    // Undoes the constructor: save merges registered there are unregistered first, while the stack
    // still exists, and the context is released before the stack.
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
        // The item's own id serves as conversation id, so each message forms a conversation of its
        // own, even when two share a subject.
        message->setConversationId(message->itemId());
        message->setFrom(MessageEmailAddress::createWithEmailAddress(
            from.toLower().replace(u' ', u'.') + u"@example.test"_s, from, context));
        ManagedObjectConversation::findOrCreateWithConversationId(message->itemId(), inbox, account)
            ->addMessagesObject(message);
        EXPECT_TRUE(context->save());
    }

    // A mail folder of the type at the top level.
    void addFolder(const QString& name, int type) {
        // The parent id "0" is the one the Inbox and the calendar have too; `type` is passed on
        // unchecked.
        auto folder = Folder::createFolderWithDisplayName(name, u"folder-%1"_s.arg(++serial_), u"0"_s, type,
                                                          u"1"_s, account);
        folder->setItemSyncDate(fnd::Date::now().addingTimeInterval(-600));
        EXPECT_TRUE(context->save());
    }

    // A timed event of today, from `hour` for `hours`.
    void addEvent(const QString& subject, int hour, int hours) {
        // Today's year, month and day are taken from the shared calendar and only the time is
        // replaced. If no date can be formed from the parts, the event starts now.
        const fnd::Calendar& shared = CalendarSharedCalendar::sharedCalendar();
        fnd::DateComponents parts = shared.components(
            fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day, fnd::Date::now());
        parts.hour = hour;
        parts.minute = 0;
        const fnd::Date start = shared.dateFromComponents(parts).value_or(fnd::Date::now());
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"event-%1"_s.arg(++serial_));
        // Reads the serial without advancing it, so both ids of an event carry the same number,
        // such as event-3 and uid-3.
        item->setUid(u"uid-%1"_s.arg(serial_));
        item->setSubject(subject);
        item->setLocation(u"Room 4"_s);
        item->setStart(start);
        // The end is counted in elapsed seconds: hour 9 for 2 hours adds 7200 and ends at 11:00,
        // while hour 23 for 2 hours runs into the next day.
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
    // Declared before the stack, so the directory is removed only after the stack member is gone.
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    // One counter for messages, folders and events, advanced before use: the first record gets 1,
    // and no number is given to two records.
    int serial_ = 0;
};

// A case's application composed anew in each look over the case's mailbox (a direction or text
// size is the device's before the application starts); the fixture's own window stays out of sight
// when `hideOwnWindow`: the application's window is shown.
class ComposedFixture : public uitest::ScreenFixture {
protected:
    // The screen fixture goes first, then the composition; a case that never composed has none to
    // tear down.
    void TearDown() override {
        uitest::ScreenFixture::TearDown();
        if (composition_)
            composition_->tearDown();
    }
    // A repeated call first takes down the previous look in the order TearDown uses. The returned
    // reference holds until the next call, which replaces the composition.
    ApplicationComposition& composeIn(const uitest::Look& look, bool hideOwnWindow = false) {
        if (composition_) {
            uitest::ScreenFixture::TearDown();
            composition_->tearDown();
        }
        useLook(look);
        if (hideOwnWindow)
            window->setHidden(true);
        // The new composition is made before `emplace` destroys the old one, which is why the old
        // one must already be torn down here.
        composition_.emplace(ApplicationComposition::compose(processModelServices()));
        return *composition_;
    }
    // Declared before the composition, so the store and the logged-on account exist before
    // anything is composed and outlast it.
    Mailbox mailbox_;
    std::optional<ApplicationComposition> composition_;
};

} // namespace composedlooks
