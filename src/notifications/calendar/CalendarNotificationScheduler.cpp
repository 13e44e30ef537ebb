/*
 * Turns calendar items into local reminder notifications and keeps the pending ones in step with
 * syncs, lock-screen policy, time zone and locale. Scheduling copies an item's values into a
 * properties object, builds a request from it, filters that through shouldKeep and passes the
 * change to onScheduleQueue, which leads over a serial queue to the main thread, so changes land
 * in the order they were handed over. A request carries two keys: the object URI, which names one
 * stored item, and the item id, by which all reminders of a series are found. Policy 3 cancels
 * reminders instead of scheduling them.
 */
#include "notifications/calendar/CalendarNotificationScheduler.h"

#include "activesync/ascontroller/ControllerServices.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingLocation.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "notifications/mail/LocalNotificationIdentifiers.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/toolkit/AlertUtils.h"
#include "util/DateCategory.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

namespace cal_ids = LocalNotificationIdentifiers;

// Guards the recorder below, which is copied under this lock and called after its release, so a
// recorder may itself use the functions that take the lock.
std::mutex gRecorderMutex;
std::function<void()> gTimeZoneNameRecorder;

int currentLockScreenPolicy() {
    return StringLockScreenNotificationPolicy::accountLockScreenNotificationPolicyType(
        ZulManager::lockScreenNotificationPolicy());
}

// Takes the time zone and locale as they are now. The formatter has to be updated or made anew
// when either changes, which the observers set up in the constructor do.
std::unique_ptr<fnd::DateFormatter> makeReminderFormatter() {
    auto formatter = std::make_unique<fnd::DateFormatter>();
    formatter->setDateStyle(fnd::DateFormatter::Style::Short);
    formatter->setTimeStyle(fnd::DateFormatter::Style::Short);
    formatter->setTimeZone(fnd::TimeZone::localTimeZone());
    formatter->setLocale(fnd::Locale::current());
    return formatter;
}

// Character entities of HTML (named ones of XML and the space, numeric ones) as characters.
QString decodeHtmlEntities(const QString& text) {
    // Without an ampersand there can be no entity, so the text is returned as it is and the
    // expression isn't run.
    if (!text.contains(u'&'))
        return text;
    // Names are matched in lower case and the semicolon is required, so "&AMP;" and a bare "&amp"
    // stay as written.
    static const QRegularExpression entity(u"&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|lt|gt|quot|apos|nbsp);"_s);
    QString decoded;
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Decoded output isn't scanned again: "&amp;lt;" becomes "&lt;" and not "<", so a text
        // that was escaped once is unescaped once.
        decoded += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        char32_t code = 0;
        // "&#x41;" and "&#65;" both give 65, the letter A. A number too large for the conversion
        // gives 0, which the range check below turns down.
        if (name.startsWith(u"#x"_s, Qt::CaseInsensitive))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt();
        else
            code = name == u"amp"_s    ? U'&'
                   : name == u"lt"_s   ? U'<'
                   : name == u"gt"_s   ? U'>'
                   : name == u"quot"_s ? U'"'
                   : name == u"apos"_s ? U'\''
                                       : U'\u00A0';
        // Zero, the surrogate range and values past the last Unicode code point are no characters.
        // Such an entity keeps its written form, as "&#xD800;" does, instead of vanishing from the
        // text.
        if (code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            decoded += QString::fromUcs4(&code, 1);
        else
            decoded += match.captured(0);
        last = match.capturedEnd();
    }
    decoded += text.mid(last);
    return decoded;
}

QString objectUriOf(const store::ManagedObjectID& id) {
    return id.uriRepresentation();
}

// The requests of the schedule that are calendar reminders matching `match`.
QStringList remindersMatching(const std::function<bool(const QVariantMap&)>& match) {
    // Reads the schedule as it stands at the moment of the call, so callers use it inside their
    // queued block, where earlier changes have landed. The test for calendar notifications comes
    // on top of `match`, so even a `match` that accepts everything leaves other kinds of
    // notifications alone.
    QStringList identifiers;
    for (const auto& request : notify::UserNotificationCenter::current().pendingNotificationRequests()) {
        if (cal_ids::isCalendarNotification(request.content.userInfo) && match(request.content.userInfo))
            identifiers << request.identifier;
    }
    return identifiers;
}

// Sync hooks of the account controller, carried out by the shared scheduler.
class SchedulerReminderScheduling : public ControllerServices::ReminderScheduling {
public:
    // The adapter keeps no scheduler of its own but asks for the shared one on each call, which
    // lets it be installed while that instance is still being set up.
    void scheduleNotificationsForNonOccurrenceCalendarItem(const std::shared_ptr<CalendarItem>& item,
                                                           bool reschedule) override {
        CalendarNotificationScheduler::sharedInstance().scheduleNotificationsForNonOccurrenceCalendarItem(
            item, reschedule);
    }
    void deleteNotificationsForItemId(const QString& itemId) override {
        CalendarNotificationScheduler::sharedInstance().deleteNotificationsForItemId(itemId);
    }
    void deleteNotificationForMeetingWithObjectId(const QString& objectUri,
                                                  const QString& accountId) override {
        CalendarNotificationScheduler::sharedInstance().deleteNotificationForMeetingWithObjectId(objectUri,
                                                                                                 accountId);
    }
};

} // namespace

// Copies the values that building and filtering a reminder need, so both can work without going
// back to the item.
CalendarItemLocalNotificationProperties::CalendarItemLocalNotificationProperties(const CalendarItem& item,
                                                                                 bool isNewlyAddedMeeting)
    : objectId(item.objectID())
    , subject(item.subject())
    , isAllDayMeeting(item.isAllDayEvent().value_or(false))
    , isNewlyAddedMeeting(isNewlyAddedMeeting)
    , organizerDisplayText(item.organizerDisplayText())
    , itemId(item.itemId())
    , isCancelledMeeting(item.isCancelledMeeting())
    , isAppointment(item.isAppointment()) {
    if (const auto place = item.meetingLocation())
        location = place->displayName();
    bool ok = false;
    // The item holds the minutes as text. "15" gives 15 and "0" a reminder at the start itself,
    // while an empty or non-numeric text leaves the field unset, which shouldKeep takes as no
    // reminder.
    const qint64 minutes = item.reminderMinutesBeforeStart().trimmed().toLongLong(&ok);
    if (ok)
        reminderMinutesBeforeStart = minutes;
    startDate = item.start();
    // An all-day event means a calendar day and not an instant. Midnight on 5 May in Tokyo falls
    // on 4 May in New York, so year, month and day are read in the item's zone and carried over,
    // and the event stays on 5 May locally.
    if (isAllDayMeeting && startDate) {
        const auto zone = fnd::TimeZone::withName(item.timeZoneId());
        startDate = DateCategory::transposeDateInTimeZoneToLocalTimeZoneByRetainingCalendarUnits(
            *startDate, zone, fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day);
    }
}

CalendarNotificationScheduler& CalendarNotificationScheduler::sharedInstance() {
    // Never deleted, so the `this` that the observers and their queued blocks capture stays valid
    // until the process ends. The sync hooks are installed in the same one-time step, which means
    // that syncs reach the scheduler once something has asked for this instance.
    static CalendarNotificationScheduler* scheduler = [] {
        auto* made = new CalendarNotificationScheduler;
        ControllerServices::installReminderScheduling(std::make_shared<SchedulerReminderScheduling>());
        return made;
    }();
    return *scheduler;
}

CalendarNotificationScheduler::CalendarNotificationScheduler()
    : queue_(fnd::DispatchQueue::createSerial(kQueueLabel))
    , formatter_(makeReminderFormatter()) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserverForName(
        kApplicationTimeZoneChanged, nullptr, nullptr, [this](const fnd::Notification&) {
            // The rebuild reads the store and builds texts for many items, so it is moved off the
            // thread that posted the notification and runs in turn with the other schedule work.
            queue_->async([this] {
                {
                    // The zone is set before the rebuild, or the new texts would still show times
                    // of the old zone. The lock ends with this block because the rebuild takes it
                    // again in formatDate.
                    std::lock_guard lock(formatMutex_);
                    formatter_->setTimeZone(fnd::TimeZone::localTimeZone());
                }
                TVN_LOG(TVNLOG_INFO, u"Reschedule all calendar notifications on system time zone changed");
                rebuildForLoggedOnAccount();
            });
        }));
    observers_.push_back(center.addObserverForName(
        u"NSCurrentLocaleDidChangeNotification"_s, nullptr, nullptr, [this](const fnd::Notification&) {
            queue_->async([this] {
                {
                    std::lock_guard lock(formatMutex_);
                    // Replaced as a whole, because the locale is fixed when the formatter is made.
                    // The lock keeps a formatDate on another thread from using the old object
                    // while it is destroyed.
                    formatter_ = makeReminderFormatter();
                }
                TVN_LOG(TVNLOG_INFO, u"Reschedule all calendar notifications on locale changed");
                rebuildForLoggedOnAccount();
            });
        }));
}

// Works on a context made for this run. Without a logged-on account it logs the error and the call
// below returns at once. The `true` clears the last generation date, as otherwise a rebuild within
// a day of the last one would be skipped.
void CalendarNotificationScheduler::rebuildForLoggedOnAccount() {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account =
        context ? TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context) : nullptr;
    if (!account)
        TVN_LOG(TVNLOG_ERROR, u"The account configuration is must for notifications processing");
    scheduleAllCalendarNotificationsForAccount(account, true);
}

void CalendarNotificationScheduler::setTimeZoneNameRecorder(std::function<void()> recorder) {
    std::lock_guard lock(gRecorderMutex);
    gTimeZoneNameRecorder = std::move(recorder);
}

bool CalendarNotificationScheduler::hasTimeZoneNameRecorder() {
    std::lock_guard lock(gRecorderMutex);
    return static_cast<bool>(gTimeZoneNameRecorder);
}

// The block itself runs on the main thread. Going through the serial queue first makes it wait for
// a rebuild in progress and keeps blocks in the order they were handed in.
void CalendarNotificationScheduler::onScheduleQueue(fnd::Block block) {
    queue_->async([block = std::move(block)] { fnd::DispatchQueue::main()->async(block); });
}

// The marker takes the same two steps as the schedule changes, so once it has run, those handed in
// before it have run too. The main loop has to turn meanwhile, since they run there. The flag is
// shared so that a marker arriving after the wait was given up still writes to live memory.
void CalendarNotificationScheduler::waitUntilIdle() {
    auto reached = std::make_shared<std::atomic<bool>>(false);
    onScheduleQueue([reached] { *reached = true; });
    fnd::MainLoop::runUntil([reached] { return reached->load(); }, 60);
}

// The formatter is shared by the schedule queue and whichever threads build reminders, and the
// observers change it, so it is used under the lock.
QString CalendarNotificationScheduler::formatDate(fnd::Date date) const {
    std::lock_guard lock(formatMutex_);
    return formatter_->stringFromDate(date);
}

// The policy decides how much a locked screen reveals: 0 shows subject, start and location, 1 the
// organizer, 2 the start time. Policies 1 and 2 put the generic "Calendar Event" in place of the
// subject. Any other value leaves just the calendar sign.
QString CalendarNotificationScheduler::alertBodyForCalendarItem(
    const CalendarItemLocalNotificationProperties& properties, int policy) const {
    // A missing start is logged and gives an empty date, but the text is still built; shouldKeep
    // later drops a reminder without a start.
    if (!properties.startDate)
        TVN_LOG(TVNLOG_ERROR, u"Building alert text for calendar item with nil start date");
    const QString start = properties.startDate ? formatDate(*properties.startDate) : QString();
    QString text = u"\U0001F4C5 "_s;
    if (policy == 0) {
        const QString subject = decodeHtmlEntities(properties.subject);
        text += subject.isEmpty() ? fnd::localized(u"Calendar Event"_s) : subject;
        text += u"\n"_s + start;
        const QString location = decodeHtmlEntities(properties.location);
        if (!location.isEmpty())
            text += u"\n"_s + location;
    } else if (policy == 1) {
        if (!properties.organizerDisplayText.isEmpty())
            text += properties.organizerDisplayText + u"\n"_s;
        text += fnd::localized(u"Calendar Event"_s);
    } else if (policy == 2) {
        text += start + u"\n"_s + fnd::localized(u"Calendar Event"_s);
    }
    // The notification centre shows texts as they are: a "%" stays one sign.
    return text;
}

std::optional<notify::NotificationRequest> CalendarNotificationScheduler::localNotificationForCalendarProps(
    const CalendarItemLocalNotificationProperties& properties, const QString& notificationSoundFileName,
    int policy) {
    const QString uri = objectUriOf(properties.objectId);
    // Both ids are needed, as they are what later updates and deletions find the reminder by.
    // Without them there is no request, and callers treat that like a reminder that isn't kept.
    if (uri.isEmpty() || properties.itemId.isEmpty())
        return std::nullopt;
    notify::NotificationRequest request;
    request.identifier = uri;
    // A start at 10:00 with 15 minutes is moved by -900 seconds and fires at 9:45. Unset minutes
    // count as 0 here, but shouldKeep turns such a request down.
    if (properties.startDate)
        request.fireDate = properties.startDate->addingTimeInterval(
            -60.0 * static_cast<double>(properties.reminderMinutesBeforeStart.value_or(0)));
    // Goes through the shared instance because the formatter and its lock live there.
    request.content.body = sharedInstance().alertBodyForCalendarItem(properties, policy);
    request.content.userInfo = {{QString::fromUtf16(cal_ids::kCalendarIdKey), uri},
                                {QString::fromUtf16(cal_ids::kCalendarItemIdKey), properties.itemId}};
    if (!notificationSoundFileName.isEmpty())
        request.content.sound = notificationSoundFileName;
    // The category chooses the buttons: a meeting offers "Running Late" and "Reply", an
    // appointment just "Reply".
    request.content.categoryIdentifier =
        QString::fromUtf16(properties.isAppointment ? cal_ids::kAppointmentNotificationCategory
                                                    : cal_ids::kMeetingNotificationCategory);
    return request;
}

// Decides whether a built reminder is scheduled. At 9:50, a 10:00 meeting with a reminder at 9:45
// is kept when it counts as newly added and dropped when it is an update. Once the meeting has
// begun it is dropped either way.
bool CalendarNotificationScheduler::shouldKeep(const CalendarItemLocalNotificationProperties& properties,
                                               const notify::NotificationRequest& reminder,
                                               const TKExchangeAccount& account) {
    const fnd::Date now = fnd::Date::now();
    if (!properties.startDate || *properties.startDate < now)
        return false;
    // -1 stands for no reminder, the same as an unset value.
    if (!properties.reminderMinutesBeforeStart || *properties.reminderMinutesBeforeStart == -1)
        return false;
    // A meeting added by a sync keeps a reminder whose moment passed while the meeting has not begun.
    if (!properties.isNewlyAddedMeeting && reminder.fireDate && *reminder.fireDate < now)
        return false;
    if (properties.isCancelledMeeting)
        return false;
    // 0 is the setting under which reminders are shown, and an account that never stored one
    // counts as 0.
    return account.showCalendarNotificationSettings().value_or(0) == 0;
}

bool CalendarNotificationScheduler::hasTimeZoneChangedAfterLastApplicationLaunch() {
    const auto last = fnd::UserDefaults::standardUserDefaults().stringForKey(kLastTimeZoneKey);
    // With no name stored yet the zone counts as changed, so a first run generates reminders.
    // Names are compared and not offsets, so a move between two zones with the same time counts as
    // a change too.
    if (!last || fnd::TimeZone::localTimeZone().name().compare(*last, Qt::CaseInsensitive) != 0) {
        TVN_LOG(TVNLOG_INFO, u"Time zone changed for the application after the last launch");
        return true;
    }
    return false;
}

void CalendarNotificationScheduler::scheduleAllCalendarNotificationsForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, bool mustSchedule) {
    if (!account)
        return;
    const int policy = currentLockScreenPolicy();
    TVN_LOG(TVNLOG_INFO, u"%s Current Lock screen policy is %ld, the forceSchedule value is %d", __func__,
            static_cast<qint64>(policy), static_cast<int>(mustSchedule));
    // Tested before anything is generated, so blocked notifications also clear the reminders
    // scheduled under an earlier policy, whatever `mustSchedule` says.
    if (policy == 3) {
        cancelAllCalendarNotifications();
        return;
    }
    // Without a last date the once-a-day check in the next step can't skip the work.
    if (mustSchedule)
        account->setLastCalendarNotificationGeneratedDate(std::nullopt);
    forceScheduleNotificationForAllNonBaseMeetingsOfAccount(account);
    const auto context = account->managedObjectContext();
    // The generation date is a change to the account object and lasts just when its context is
    // saved. A failed save is logged, and the reminders already handed to the queue stay.
    if (context && context->hasChanges()) {
        const auto saved = context->save();
        if (!saved.ok())
            TVN_LOG(TVNLOG_ERROR,
                    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                    QVariant(saved.error().userInfo()), saved.error().domain(), saved.error().code());
    }
}

void CalendarNotificationScheduler::forceScheduleNotificationForAllNonBaseMeetingsOfAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    const auto last = account->lastCalendarNotificationGeneratedDate();
    const bool zoneChanged = hasTimeZoneChangedAfterLastApplicationLaunch();
    const fnd::Date now = fnd::Date::now();
    // 86400 seconds are 24 hours: after a run at 8:00, a call at 20:00 does nothing and one at
    // 8:00 the next day generates again. A changed zone skips the wait.
    if (last && !zoneChanged && now.timeIntervalSinceDate(*last) < 86400)
        return;
    // Reminders are made for a limited span from now, and the daily run moves that span forward.
    const auto items = CalendarItem::findAllNonBaseMeetingsInclusiveFromDateToDateForAccount(
        now, now.addingTimeInterval(kSchedulingWindow), account);
    rescheduleAllNotificationsUsingCalendarsArray(items, account);
    account->setLastCalendarNotificationGeneratedDate(now);
    // The new zone name is recorded after the reminders were regenerated. Recorded earlier, a run
    // that stopped in between would leave the change unnoticed next time.
    if (zoneChanged) {
        std::function<void()> recorder;
        {
            std::lock_guard lock(gRecorderMutex);
            recorder = gTimeZoneNameRecorder;
        }
        // An installed recorder takes over storing the name; otherwise it is written to the user
        // defaults here, under the key that the zone check reads.
        if (recorder)
            recorder();
        else
            fnd::UserDefaults::standardUserDefaults().setStringForKey(fnd::TimeZone::localTimeZone().name(),
                                                                      kLastTimeZoneKey);
    }
}

void CalendarNotificationScheduler::rescheduleAllNotificationsUsingCalendarsArray(
    const std::vector<std::shared_ptr<CalendarItem>>& items,
    const std::shared_ptr<TKExchangeAccount>& account) {
    const int policy = currentLockScreenPolicy();
    if (policy == 3)
        TVN_LOG(TVNLOG_ERROR, u"This method shouldn't be called when notifications are blocked.");
    const QString sound = account->calendarNotificationSoundName();
    std::vector<notify::NotificationRequest> kept;
    for (const auto& item : items) {
        // `true` treats the items as newly added. A rebuild between a reminder's moment and the
        // start of its meeting therefore keeps that reminder.
        const CalendarItemLocalNotificationProperties properties(*item, true);
        const auto reminder = localNotificationForCalendarProps(properties, sound, policy);
        if (reminder && shouldKeep(properties, *reminder, *account)) {
            kept.push_back(*reminder);
        } else {
            TVN_LOG(TVNLOG_INFO,
                    u"%s dropping notification for calendar with item Id %@ because its in past or it has no "
                    u"reminder. "
                    u"Th reminder with firedate %@ shall be eventually be cancelled.",
                    __func__, properties.itemId, reminder ? reminder->fireDate : std::nullopt);
        }
    }
    // The block gets finished requests and no calendar items, so it doesn't touch the store on the
    // main thread. The new list replaces the pending one in a single call, and reminders that were
    // dropped need no cancelling of their own.
    onScheduleQueue([kept = std::move(kept)] {
        TVN_LOG(TVNLOG_INFO, u"%s is resetting scheduledLocalNotifications array.",
                "rescheduleAllNotifications");
        notify::UserNotificationCenter::current().setPendingNotificationRequests(kept);
    });
}

void CalendarNotificationScheduler::scheduleNotificationsForNonOccurrenceCalendarItem(
    const std::shared_ptr<CalendarItem>& item, bool rescheduleNotifications) {
    if (!item)
        return;
    // An instance date marks a single occurrence. Occurrences are handled through their series, so
    // the caller has to pass the series item or a single meeting.
    if (item->instanceIdAsDate()) {
        TVN_LOG(TVNLOG_ERROR, u"%s should not be called for an occurrence.", __func__);
        return;
    }
    // Cancels the reminders of all items and not just of this one, since the policy holds for the
    // whole application.
    if (currentLockScreenPolicy() == 3) {
        cancelAllCalendarNotifications();
        return;
    }
    const auto account = item->exchangeAccount();
    // Reminders are made for the logged-on account alone; a sync of another account changes
    // nothing here. The check also assures the two methods called below of an account, which they
    // use without testing it.
    if (!account || account->accountId() != TKUserManager::sharedInstance().loggedOnAccountId())
        return;
    const QString action = rescheduleNotifications ? u"updating"_s : u"adding"_s;
    // A recurring item stands for its series and gets no reminder itself; its occurrences do.
    if (item->recurrence()) {
        TVN_LOG(TVNLOG_INFO, u"%s is %@ notifications for recurring meeting with Item Id %@", __func__,
                action, item->itemId());
        groupScheduleNotificationsForCalendarItem(item, rescheduleNotifications);
    } else {
        TVN_LOG(TVNLOG_INFO, u"%s is %@ notifications for non-recurring meeting with Item Id %@", __func__,
                action, item->itemId());
        scheduleNotificationForCalendarItem(item, rescheduleNotifications);
    }
}

void CalendarNotificationScheduler::scheduleNotificationForCalendarItem(
    const std::shared_ptr<CalendarItem>& item, bool reschedule) {
    const int policy = currentLockScreenPolicy();
    if (item->recurrence())
        TVN_LOG(TVNLOG_ERROR, u"This should not be called for a baseMeeting with itemId %@.", item->itemId());
    if (policy == 3)
        TVN_LOG(TVNLOG_ERROR, u"This method shouldn't be called when notifications are blocked.");
    const auto account = item->exchangeAccount();
    // An updated item doesn't count as newly added, so if its reminder's moment has passed,
    // shouldKeep drops it even though the meeting is still ahead.
    const CalendarItemLocalNotificationProperties properties(*item, !reschedule);
    auto reminder =
        localNotificationForCalendarProps(properties, account->calendarNotificationSoundName(), policy);
    // True just when there is a request, which is why the block below may dereference `reminder`
    // after testing `keep` alone.
    const bool keep = reminder && shouldKeep(properties, *reminder, *account);
    if (!keep)
        TVN_LOG(TVNLOG_INFO,
                u"Dropping notification for calendar with item Id %@ because its in past or it has None "
                u"reminder. The "
                u"reminder with firedate %@ shall be eventually be cancelled.",
                properties.itemId, reminder ? reminder->fireDate : std::nullopt);
    const QString itemId = properties.itemId;
    onScheduleQueue([reschedule, keep, reminder, itemId] {
        auto& center = notify::UserNotificationCenter::current();
        // Cancelling comes before adding, because the new request carries the same item id and
        // would be matched as well. An item that isn't kept is cancelled even when it was passed
        // as new, so no outdated reminder remains.
        if (reschedule || !keep) {
            TVN_LOG(TVNLOG_INFO,
                    u"Cancelling notification for calendarItem with item Id %@, the fire date is %@", itemId,
                    reminder ? reminder->fireDate : std::nullopt);
            const QStringList matching = remindersMatching([&](const QVariantMap& userInfo) {
                return userInfo.value(QString::fromUtf16(cal_ids::kCalendarItemIdKey)).toString() == itemId;
            });
            if (!matching.isEmpty())
                center.removePendingNotificationRequests({matching.first()});
        }
        if (keep) {
            TVN_LOG(TVNLOG_INFO, u"Adding notification for calendarItem with item Id %@, the fire date is %@",
                    itemId, reminder->fireDate);
            center.addNotificationRequest(*reminder);
        }
    });
}

// Schedules one reminder per occurrence in the coming span. The requests are built and filtered
// here, and the queued block just swaps them in.
void CalendarNotificationScheduler::groupScheduleNotificationsForCalendarItem(
    const std::shared_ptr<CalendarItem>& item, bool reschedule) {
    const int policy = currentLockScreenPolicy();
    if (!item->recurrence())
        TVN_LOG(TVNLOG_ERROR, u"This method should not be called for a non-baseMeeting with itemId %@.",
                item->itemId());
    if (policy == 3)
        TVN_LOG(TVNLOG_ERROR, u"This method shouldn't be called when notifications are blocked.");
    const auto account = item->exchangeAccount();
    const fnd::Date now = fnd::Date::now();
    // Found by the series' item id from now on, so occurrences already over aren't looked at.
    const auto occurrences = CalendarItem::findAllOccurrencesInclusiveFromDateToDateWithItemIdAccount(
        now, now.addingTimeInterval(kSchedulingWindow), item->itemId(), account);
    std::vector<notify::NotificationRequest> kept;
    for (const auto& occurrence : occurrences) {
        const CalendarItemLocalNotificationProperties properties(*occurrence, !reschedule);
        const auto reminder =
            localNotificationForCalendarProps(properties, account->calendarNotificationSoundName(), policy);
        if (reminder && shouldKeep(properties, *reminder, *account))
            kept.push_back(*reminder);
    }
    TVN_LOG(TVNLOG_INFO, u" Generating %lu notifications for occurrences with item Id %@",
            static_cast<qulonglong>(occurrences.size()), item->itemId());
    const QString itemId = item->itemId();
    onScheduleQueue([reschedule, kept = std::move(kept), itemId] {
        auto& center = notify::UserNotificationCenter::current();
        // Clears the reminders of the series by item id before the new ones go in, so those of
        // occurrences that were moved or removed disappear too. For a new series nothing is
        // cancelled first.
        if (reschedule)
            center.removePendingNotificationRequests(remindersMatching([&](const QVariantMap& userInfo) {
                return userInfo.value(QString::fromUtf16(cal_ids::kCalendarItemIdKey)).toString() == itemId;
            }));
        TVN_LOG(TVNLOG_INFO,
                u"Scheduling notifications for occurrences of meeting(new/changed) with itemId %@.", itemId);
        for (const auto& reminder : kept) {
            TVN_LOG(TVNLOG_INFO,
                    u"A Notification will be scheduled for meeting with Item Id %@, its fire date is %@",
                    itemId, reminder.fireDate);
            center.addNotificationRequest(reminder);
        }
    });
}

void CalendarNotificationScheduler::deleteNotificationForMeetingWithObjectId(const QString& objectUri,
                                                                             const QString& accountId) {
    // Reminders exist for the logged-on account only, so a deletion in another account has nothing
    // to cancel.
    if (accountId != TKUserManager::sharedInstance().loggedOnAccountId())
        return;
    onScheduleQueue([objectUri] {
        // Compares the object URI, which belongs to one stored item: deleting a single occurrence
        // leaves the other reminders of its series in place.
        const QStringList matching = remindersMatching([&](const QVariantMap& userInfo) {
            return userInfo.value(QString::fromUtf16(cal_ids::kCalendarIdKey)).toString() == objectUri;
        });
        for (const QString& identifier : matching)
            TVN_LOG(TVNLOG_INFO, u"A Notification is cancelled in %s, its fire date is %@",
                    "deleteNotificationForMeeting", identifier);
        notify::UserNotificationCenter::current().removePendingNotificationRequests(matching);
    });
}

// The counterpart by item id: it takes away the reminders of a whole series along with those of a
// single meeting.
void CalendarNotificationScheduler::deleteNotificationsForItemId(const QString& itemId) {
    onScheduleQueue([itemId] {
        TVN_LOG(TVNLOG_INFO, u"Cancelling notification for item Id %@", itemId);
        notify::UserNotificationCenter::current().removePendingNotificationRequests(
            remindersMatching([&](const QVariantMap& userInfo) {
                return userInfo.value(QString::fromUtf16(cal_ids::kCalendarItemIdKey)).toString() == itemId;
            }));
    });
}

void CalendarNotificationScheduler::cancelAllCalendarNotifications() {
    // The reminders are looked up when the block runs, so those added by calls queued before this
    // one are cancelled as well.
    onScheduleQueue([] {
        TVN_LOG(TVNLOG_INFO, u"%s - Cancelling all calendar notifications", "cancelAllCalendarNotifications");
        notify::UserNotificationCenter::current().removePendingNotificationRequests(
            remindersMatching([](const QVariantMap&) { return true; }));
    });
}

// Shows the reminder as an alert inside the application. The lock-screen policy isn't consulted
// here, so subject and location appear in full; the account's own setting still applies.
void CalendarNotificationScheduler::showNotificationAlertForCalendarItem(
    const std::shared_ptr<CalendarItem>& item) {
    if (!item)
        return;
    const auto account = item->exchangeAccount();
    if (!account || account->showCalendarNotificationSettings().value_or(0) != 0)
        return;
    // Texts as the reminder shows them: character entities of the server's text decoded.
    const QString subject = decodeHtmlEntities(item->subject());
    const QString title = subject.isEmpty() ? fnd::localized(u"Calendar Event"_s) : subject;
    QString message;
    const QString location =
        item->meetingLocation() ? decodeHtmlEntities(item->meetingLocation()->displayName()) : QString();
    if (!location.isEmpty())
        message = location + u"\n"_s;
    // Uses a formatter of its own, current in zone and locale, and so needs neither the shared one
    // nor its lock.
    if (item->start())
        message += makeReminderFormatter()->stringFromDate(*item->start());
    // The last two texts are the ones meant for the log: generic words, which keep subject and
    // location out of it.
    AlertViewUtils::showAlertViewWithTitleMessageLogTitleLogMessage(title, message, u"Calendar Event"_s,
                                                                    u"Calendar Event Details"_s);
}

// The identifier has to equal the one localNotificationForCalendarProps puts on a request, or the
// buttons wouldn't appear. "Running Late" is handled without bringing the application to the
// front, while "Reply" opens it; both ask for the device to be unlocked.
notify::NotificationCategory CalendarNotificationScheduler::meetingNotificationCategory() {
    notify::NotificationCategory category;
    category.identifier = QString::fromUtf16(cal_ids::kMeetingNotificationCategory);
    category.actions = {
        {QString::fromUtf16(cal_ids::kCalendarActionRunningLate),
         fnd::localized(u"Running Late"_s),
         notify::ActionOptionAuthenticationRequired,
         true,
         {}},
        {QString::fromUtf16(cal_ids::kCalendarActionReply),
         fnd::localized(u"Reply"_s),
         notify::ActionOptionAuthenticationRequired | notify::ActionOptionForeground,
         false,
         {}},
    };
    return category;
}

// Has no "Running Late", as an appointment is told apart from a meeting by its own category;
// "Reply" behaves as it does for meetings.
notify::NotificationCategory CalendarNotificationScheduler::appointmentNotificationCategory() {
    notify::NotificationCategory category;
    category.identifier = QString::fromUtf16(cal_ids::kAppointmentNotificationCategory);
    category.actions = {
        {QString::fromUtf16(cal_ids::kCalendarActionReply),
         fnd::localized(u"Reply"_s),
         notify::ActionOptionAuthenticationRequired | notify::ActionOptionForeground,
         false,
         {}},
    };
    return category;
}
