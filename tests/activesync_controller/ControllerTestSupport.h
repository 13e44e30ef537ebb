// The account controller on a fresh store with one account whose engine points at the scripted
// ActiveSync stand-in (or nowhere), the account logged on, and a recorder of what the controller
// hands to the later areas' services and of the notifications it posts.
#pragma once

#include "EasStub.h"
#include "SetupTestSupport.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QStringList>
#include <mutex>

namespace controllertestsupport {

class RecordingServices : public ControllerServices {
public:
    void registerClientChangeOccurred() override {
        std::lock_guard lock(mutex);
        ++clientChanges;
    }
    void sendSyncFailureEventWithDescription(const QString& description) override {
        std::lock_guard lock(mutex);
        analytics.append(description);
    }
    // The reminder and calendar-mail calls, as "schedule <itemId> <reschedule>",
    // "deleteNotifications <itemId>", "deleteNotification", "cancelMail <itemId> <instance>",
    // "editMail <itemId>" and "addMail <itemId>".
    void scheduleNotificationsForNonOccurrenceCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                                           bool reschedule) override;
    void deleteNotificationsForItemId(const QString& itemId) override {
        record(QStringLiteral("deleteNotifications ") + itemId);
    }
    void deleteNotificationForMeetingWithObjectId(const QString&, const QString&) override {
        record(QStringLiteral("deleteNotification"));
    }
    void
    postNotificationEmailForCancelledMeeting(const std::shared_ptr<CalendarItem>& item,
                                             std::optional<fnd::Date> instanceId,
                                             const std::shared_ptr<store::ManagedObjectContext>&) override;
    void postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>& item,
                                               std::optional<fnd::Date> instanceId,
                                               const std::shared_ptr<store::ManagedObjectContext>&) override;
    void postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>& item,
                                              const std::shared_ptr<store::ManagedObjectContext>&) override;
    void record(const QString& call) {
        std::lock_guard lock(mutex);
        calendarCalls.append(call);
    }
    QStringList calls() {
        std::lock_guard lock(mutex);
        return calendarCalls;
    }
    // The item ids of reminder calls made for an item not (yet) in the store: its object id would
    // resolve to nothing when the reminder is tapped.
    QStringList unsavedSchedules() {
        std::lock_guard lock(mutex);
        return unsavedScheduleIds;
    }

    std::mutex mutex;
    int clientChanges = 0;
    QStringList analytics;
    QStringList calendarCalls;
    QStringList unsavedScheduleIds;
};

// The names of the notifications posted on the default centre, in order.
class NotificationRecorder {
public:
    NotificationRecorder();
    ~NotificationRecorder();
    QStringList names() const;
    bool contains(const char16_t* name) const { return names().contains(QString::fromUtf16(name)); }

private:
    mutable std::mutex mutex_;
    QStringList names_;
    std::vector<fnd::ObserverToken> tokens_;
};

// A reply of the stand-in: the fixture `relativePath` under tests/data with each "{KEY}" replaced,
// encoded by libwbxml2.
easstub::Reply wbxmlTemplateReply(const QString& match, const QString& relativePath,
                                  const QMap<QString, QString>& values = {});
easstub::Reply httpReply(const QString& match, int status, QMap<QString, QString> headers = {});
// The requests the stand-in received for a command.
std::vector<easstub::Received> received(const QString& command);

class ControllerTest : public setuptestsupport::SetupTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new account (server: the stand-in) with an Inbox, a mail folder and Drafts, its engine
    // registered at protocol `version`; not logged on, so that no ping follows a sync.
    void makeAccount(const QString& version = QStringLiteral("14.1"));
    // Notifications are posted, and the ping sent, for the logged-on account only.
    void logOn() { TKUserManager::sharedInstance().setLoggedOnAccountId(accountId); }
    std::shared_ptr<TKExchangeAccount> account(const store::ManagedObjectContextPtr& context) const;
    // Stores the account's primary address: its domain is the one a 451 redirect may move the
    // account within (the stand-in's own address is an IP address).
    void setPrimaryAddress(const QString& address) const;
    std::shared_ptr<Folder> folder(const QString& folderId,
                                   const store::ManagedObjectContextPtr& context) const;

    QString accountId;
    std::shared_ptr<ActiveSyncEngine> engine;
    std::shared_ptr<RecordingServices> services;
    static inline const QString kInboxId = QStringLiteral("inbox-1");
    static inline const QString kOtherId = QStringLiteral("other-1");
    static inline const QString kDraftsId = QStringLiteral("drafts-1");
};

} // namespace controllertestsupport
