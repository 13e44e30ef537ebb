// A store of its own for the notification tests: one logged-on account with its inbox and a
// calendar folder, messages and calendar items made in the main context or a worker context, and
// the notification centre emptied between cases.
#pragma once

#include "NotificationBus.h"
#include "TestSupport.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingLocation.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace notificationtest {

using namespace Qt::StringLiterals;

// The defaults give an unread message received a minute ago, with no attachments. makeMessage
// derives the item id from the subject, so specs made in one test need different subjects if their
// items are to have different ids.
struct MessageSpec {
    QString subject;
    QString fromName; // null: no display name
    QString fromAddress;
    QString preview;
    double secondsAgo = 60;
    bool read = false;
    int attachments = 0;
    QString itemClass = u"IPM.Note"_s;
};

// The notification centre, the shared store stack and the logged-on account outlive a single test.
// SetUp therefore points them at this fixture's objects, and TearDown puts them back. A derived
// fixture calls this SetUp first and this TearDown last.
class NotificationStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = &notificationbus::NotificationBus::shared();
        notify::UserNotificationCenter::current().restartFromStore();
        notify::UserNotificationCenter::setApplicationIconBadgeNumber(0);
        // Cleared after the centre and the badge are reset, so calls recorded up to here do not
        // count towards the test.
        bus->clearCalls();
        ASSERT_TRUE(documents.isValid());
        stack = std::make_shared<StoreStack>(documents.path());
        // Installed before any object is made, so code that reaches the store through the shared
        // instance works on this temporary one.
        StoreStack::setSharedInstance(stack);
        context = stack->managedObjectContext();
        // As the application does: every save merged into the main context.
        stack->registerForSaveMerges();
        account = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, QString(), QString(), false, context);
        account->setShowEmailNotificationSettings(0);
        account->setShowCalendarNotificationSettings(0);
        account->setEmailNotificationSoundName(u"default.caf"_s);
        account->setCalendarNotificationSoundName(u"default.caf"_s);
        inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox-id"_s, u"0"_s, FolderTypeInbox,
                                                    u"1"_s, account);
        other =
            Folder::createFolderWithDisplayName(u"Archive"_s, u"archive-id"_s, u"0"_s, 12, u"1"_s, account);
        calendar =
            Folder::createFolderWithDisplayName(u"Calendar"_s, u"calendar-id"_s, u"0"_s, 8, u"1"_s, account);
        // makeMessage finds the account and folders again by id. A worker context can only find
        // them there once they are saved.
        ASSERT_TRUE(context->save());
        accountId = account->accountId();
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    }
    void TearDown() override {
        // Runs first, so work still queued on the main queue finds the store and the logged-on
        // account in place.
        testsupport::drainMainQueue();
        notify::UserNotificationCenter::current().removeAllPendingNotificationRequests();
        notify::UserNotificationCenter::current().restartFromStore();
        TKUserManager::resetSharedInstanceForTesting();
        stack->unregisterForSaveMerges();
        StoreStack::setSharedInstance(nullptr);
        // The context and its objects are released before the stack. The temporary directory is a
        // member, so it is removed only when the fixture itself is destroyed, after this.
        context.reset();
        account.reset();
        inbox.reset();
        other.reset();
        calendar.reset();
        stack.reset();
    }

    // A message of the account in `folder` of `in` (the main context when null), not saved.
    std::shared_ptr<MessageItem> makeMessage(const MessageSpec& spec,
                                             const std::shared_ptr<Folder>& folder = nullptr,
                                             store::ManagedObjectContextPtr in = nullptr) {
        if (!in)
            in = context;
        // A managed object belongs to one context, so the account and folder are looked up again
        // in `in`. Of the folder passed in, only the id is used, and null means the Inbox.
        const auto owner = TKExchangeAccount::findWithAccountId(accountId, in);
        const auto target =
            Folder::findExistingFolderWithId((folder ? folder : inbox)->folderId(), accountId, in);
        auto message = MessageItem::insertInManagedObjectContext(in);
        // A subject of "Hello" gives the id "item-Hello".
        message->setItemId(u"item-"_s + spec.subject);
        message->setSubject(spec.subject);
        message->setBodyPreview(spec.preview);
        message->setItemClass(spec.itemClass);
        message->setIsRead(spec.read);
        message->setDateTimeReceived(fnd::Date::now().addingTimeInterval(-spec.secondsAgo));
        message->setExchangeAccount(owner);
        message->setParentFolder(target);
        // Without an address and with a null name the message has no sender at all. A name that is
        // empty but not null still creates one, with an empty display name.
        if (!spec.fromAddress.isEmpty() || !spec.fromName.isNull()) {
            auto from = MessageEmailAddress::insertInManagedObjectContext(in);
            from->setEmailAddress(spec.fromAddress);
            if (!spec.fromName.isNull())
                from->setDisplayName(spec.fromName);
            message->setFrom(from);
        }
        // A count of 2 gives file0.pdf and file1.pdf, both marked as not inline. They are linked
        // from the attachment's side.
        for (int i = 0; i < spec.attachments; ++i) {
            auto attachment = FileAttachment::insertInManagedObjectContext(in);
            attachment->setDisplayName(u"file"_s + QString::number(i) + u".pdf"_s);
            attachment->setIsInline(false);
            attachment->setInverseMessageItem(message);
        }
        return message;
    }

    // The process-wide instance, not owned by the fixture.
    notificationbus::NotificationBus* bus = nullptr;
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> inbox;
    std::shared_ptr<Folder> other;
    std::shared_ptr<Folder> calendar;
    // A plain copy of the id, usable in a worker context without touching `account`, and for
    // logging the account on again after a test has logged it off.
    QString accountId;
};

} // namespace notificationtest
