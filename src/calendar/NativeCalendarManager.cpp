/*
 * Mirrors a folder tree of calendars into the store and copies their events for a date range. The
 * tree has one folder per source, one subfolder per calendar and .ics files inside. Refreshing
 * matches these folders with stored sources and calendars; fetching then walks the enabled
 * calendars and replaces their copies in the range, expanding recurring events into single ones.
 * Queued fetches run one at a time in their own context and save it, while the direct methods
 * leave saving to the caller. Access status and root folder come from the user defaults.
 */
#include "calendar/NativeCalendarManager.h"

#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/CalendarItem.h"
#include "calendar/ICalendar.h"
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/UserDefaults.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "util/UserDefaultsTKUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

namespace {

QString folderTitle(const QDir& dir) {
    QFile file(dir.filePath(QStringLiteral("displayname")));
    if (file.open(QIODevice::ReadOnly)) {
        // Reads at most 4096 bytes of the title file; a missing, unreadable or blank one falls
        // back to the folder name.
        const QString title = QString::fromUtf8(file.read(4096)).trimmed();
        if (!title.isEmpty())
            return title;
    }
    return dir.dirName();
}

QStringList subfolders(const QDir& dir) {
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Empty when no root is set. Callers must test for that, because a QDir made from an empty path
// means the current directory.
QString calendarsRoot() {
    return fnd::UserDefaults::standardUserDefaults()
        .stringForKey(QString::fromUtf16(NativeCalendarManager::kNativeCalendarRootKey))
        .value_or(QString());
}

} // namespace

// One queued fetch: the copy in a worker context of its own, saved; the completion answers once, also
// for a fetch cancelled before it started (which the queue still starts so that it finishes).
class NativeCalendarFetchOperation : public fnd::Operation {
public:
    NativeCalendarFetchOperation(NativeCalendarManager& manager, fnd::Date start, fnd::Date end,
                                 std::function<void(bool)> completion)
        : manager_(manager)
        , start_(start)
        , end_(end)
        , completion_(std::move(completion)) {}

    // The false answer goes out first; the base start then lets the queue finish the operation.
    // Should main answer as well, the completion is already gone.
    void start() override {
        if (isCancelled())
            answer(false);
        fnd::Operation::start();
    }

protected:
    void main() override {
        const auto context = ManagedObjectContextUtils::createContext();
        bool copied = false;
        // Capturing a local by reference works because this fetch calls its completion before it
        // returns.
        manager_.fetchNativeCalendarEventsWithStartDateEndDate(start_, end_, context,
                                                               [&copied](bool ok) { copied = ok; });
        // Returning before the save drops the copies along with the worker context, so a cancelled
        // or refused fetch stores nothing.
        if (!copied || isCancelled()) {
            answer(false);
            return;
        }
        if (context->hasChanges()) {
            if (const fnd::Status saved = context->save(); !saved) {
                TVN_LOG(TVNLOG_ERROR,
                        u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                        saved.error().userInfo(), saved.error().domain(),
                        static_cast<long>(saved.error().code()));
                answer(false);
                return;
            }
        }
        answer(true);
    }

private:
    // The exchange empties the member before the call, so a second answer finds nothing to call.
    // An empty completion is accepted.
    void answer(bool fetched) {
        if (auto completion = std::exchange(completion_, {}))
            completion(fetched);
    }

    // Not owned: the manager must outlive its queued operations, which the shared static instance
    // does.
    NativeCalendarManager& manager_;
    fnd::Date start_;
    fnd::Date end_;
    std::function<void(bool)> completion_;
};

NativeCalendarManager& NativeCalendarManager::sharedInstance() {
    static NativeCalendarManager manager;
    return manager;
}

NativeCalendarManager::NativeCalendarManager()
    : fetchQueue_(QString::fromUtf16(kFetchQueueName)) {
    // One at a time, so that two fetches never delete and insert copies of the same range side by
    // side.
    fetchQueue_.setMaxConcurrentOperationCount(1);
}

// ---- Access

NativeCalendarManager::AuthorizationStatus
NativeCalendarManager::EventStore::authorizationStatusForEvents() const {
    const QString status = fnd::UserDefaults::standardUserDefaults()
                               .stringForKey(QString::fromUtf16(kNativeCalendarAccessStatusKey))
                               .value_or(QString());
    if (status == u"authorized")
        return AuthorizationStatus::Authorized;
    if (status == u"denied")
        return AuthorizationStatus::Denied;
    if (status == u"restricted")
        return AuthorizationStatus::Restricted;
    // A missing or unknown text counts as not yet asked.
    return AuthorizationStatus::NotDetermined;
}

void NativeCalendarManager::EventStore::setAccessPrompt(AccessPrompt prompt) {
    std::lock_guard lock(mutex_);
    prompt_ = std::move(prompt);
}

bool NativeCalendarManager::EventStore::hasAccessPrompt() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(prompt_);
}

// A stored decision answers at once. Only an undecided status reaches the prompt, whose first
// answer is stored and then decides later requests.
void NativeCalendarManager::EventStore::requestAccessToEvents(std::function<void(bool granted)> completion) {
    const auto finish = [completion](bool granted) {
        if (completion)
            completion(granted);
    };
    switch (authorizationStatusForEvents()) {
    case AuthorizationStatus::Authorized:
        finish(true);
        return;
    case AuthorizationStatus::Denied:
    case AuthorizationStatus::Restricted:
        finish(false);
        return;
    case AuthorizationStatus::NotDetermined:
        break;
    }
    AccessPrompt prompt;
    {
        // Copied under the lock and called after its release, so the mutex is not held while the
        // prompt runs.
        std::lock_guard lock(mutex_);
        prompt = prompt_;
    }
    // Stores the answer before reporting it, so a completion that reads the status sees the new
    // one.
    const auto record = [finish](bool granted) {
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            granted ? QStringLiteral("authorized") : QStringLiteral("denied"),
            QString::fromUtf16(kNativeCalendarAccessStatusKey));
        finish(granted);
    };
    if (!prompt) {
        // The refusal is stored like a real answer, so the next request ends in the Denied branch.
        TVN_LOG(TVNLOG_WARNING, u"No one to ask for access to the device calendars; refused");
        record(false);
        return;
    }
    // The prompt may answer more than once by mistake: only the first answer counts.
    auto answered = std::make_shared<std::once_flag>();
    // A once_flag cannot be copied, so copies of this callback share one through the pointer,
    // which also keeps it alive after this function returns.
    prompt([record, answered](bool granted) { std::call_once(*answered, record, granted); });
}

void NativeCalendarManager::deleteAllNativeCalendarSourcesInManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    const auto sources =
        NativeCalendarAccountSource::findAllNativeCalendarSourcesInManagedObjectContext(context);
    // After a failed fetch nothing is deleted.
    if (!sources)
        return;
    for (const auto& source : *sources)
        context->deleteObject(source); // calendars and their events go with it
}

void NativeCalendarManager::turnOffPersonalCalendarAndDeleteExistingEvents(
    const store::ManagedObjectContextPtr& context) {
    UserDefaultsTKUtils::setPersonalCalendarOverlayEnabled(false);
    deleteAllNativeCalendarSourcesInManagedObjectContext(context);
}

// Makes the stored sources and calendars follow the folders when access is granted. A refusal
// turns the overlay off and deletes them, and an undecided status changes nothing. The caller
// saves the context.
void NativeCalendarManager::refreshNativeCalendarSourcesWithManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    switch (authorizationStatus()) {
    case AuthorizationStatus::NotDetermined:
        return;
    case AuthorizationStatus::Denied:
    case AuthorizationStatus::Restricted:
        if (const auto analytics = AnalyticsManager::globalInstance())
            analytics->sendPersonalCalendarAccessUserDeniedInDeviceSettings();
        turnOffPersonalCalendarAndDeleteExistingEvents(context);
        return;
    case AuthorizationStatus::Authorized:
        break;
    }
    const QDir root(calendarsRoot());
    QHash<QString, std::shared_ptr<NativeCalendarAccountSource>> existing;
    if (const auto sources =
            NativeCalendarAccountSource::findAllNativeCalendarSourcesInManagedObjectContext(context)) {
        for (const auto& source : *sources)
            existing.insert(source->sourceIdentifier(), source);
    }
    QSet<QString> seen;
    // With no root set the loop does not run, `seen` stays empty, and the last loop deletes every
    // source that was found.
    for (const QString& sourceName : calendarsRoot().isEmpty() ? QStringList() : subfolders(root)) {
        const QDir sourceDir(root.filePath(sourceName));
        const QStringList calendars = subfolders(sourceDir);
        // A source without calendar folders is not marked as seen, so a stored one is removed
        // below.
        if (calendars.isEmpty())
            continue;
        auto source = existing.value(sourceName);
        if (!source) {
            source = NativeCalendarAccountSource::insertInManagedObjectContext(context);
            source->setSourceIdentifier(sourceName);
        }
        source->setTitle(folderTitle(sourceDir));
        seen.insert(sourceName);
        QHash<QString, std::shared_ptr<NativeCalendarAccount>> known;
        for (const auto& calendar : source->calendars())
            known.insert(calendar->calendarIdentifier(), calendar);
        for (const QString& calendarName : calendars) {
            // The identifier is also the path below the root, for example "home/work"; the fetch
            // appends it to the root to find the files.
            const QString identifier = sourceName + u'/' + calendarName;
            auto calendar = known.value(identifier);
            if (!calendar) {
                calendar = NativeCalendarAccount::insertInManagedObjectContext(context);
                calendar->setCalendarIdentifier(identifier);
                // Only a new calendar is switched on; a known one keeps the user's choice and just
                // gets its title refreshed.
                calendar->setEnabledValue(true);
            }
            calendar->setTitle(folderTitle(QDir(sourceDir.filePath(calendarName))));
            calendar->setSource(source);
        }
    }
    // Deletion waits until all folders have been visited, because only then is it known which
    // sources are gone.
    for (auto it = existing.constBegin(); it != existing.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            context->deleteObject(it.value());
    }
}

// Replaces the copies of events that start within the range, both ends included. The completion is
// called before this returns: false for a range that is not allowed, otherwise true, even when
// single files were skipped.
void NativeCalendarManager::fetchNativeCalendarEventsWithStartDateEndDate(
    fnd::Date start, fnd::Date end, const store::ManagedObjectContextPtr& context,
    const std::function<void(bool)>& completion) {
    const fnd::Date now = fnd::Date::now();
    const fnd::Calendar calendar;
    const auto windowStart = calendar.dateByAddingUnit(fnd::CalendarUnit::Month, -6, now);
    const auto windowEnd = calendar.dateByAddingUnit(fnd::CalendarUnit::Month, 12, now);
    // The range must lie strictly between six months ago and twelve months ahead. Equal start and
    // end are allowed, a reversed range is not. The test comes before any deletion, so a refused
    // call leaves the old copies alone.
    if (!windowStart || !windowEnd || !(start > *windowStart) || !(end < *windowEnd) || end < start) {
        if (completion)
            completion(false);
        return;
    }
    const QDir root(calendarsRoot());
    for (const auto& account :
         NativeCalendarAccount::findAllEnabledNativeCalendarAccountsInManagedObjectContext(context)) {
        // The copies of the range are made again.
        for (const auto& event : account->events()) {
            const auto s = event->start();
            // Tests the start only, as the insertion of single events below does. Deleting by
            // overlap would also remove events that began before the range and are not copied
            // again.
            if (s && *s >= start && *s <= end)
                context->deleteObject(event);
        }
        const QDir dir(root.filePath(account->calendarIdentifier()));
        // Runs after the deletion, so a calendar whose folder has vanished loses its copies in the
        // range.
        if (calendarsRoot().isEmpty() || !dir.exists())
            continue;
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            // Unreadable and oversized files are passed over, and the size is checked before the
            // contents are read into memory.
            if (!file.open(QIODevice::ReadOnly) || file.size() > ICSFileParser::kMaxInputBytes)
                continue;
            const auto events = ICSFileParser::parseEvents(file.readAll());
            if (!events.ok()) {
                TVN_LOG(TVNLOG_WARNING, u"Device calendar file %@ is not iCalendar", file.fileName());
                continue;
            }
            for (const ICSEvent& event : *events) {
                if (!event.start)
                    continue;
                // In seconds, 0 for an event without end. Each occurrence gets the same length:
                // 10:00 to 11:00 gives 3600, added to every start.
                const double length = event.end ? event.end->timeIntervalSinceDate(*event.start) : 0.0;
                std::vector<fnd::Date> starts;
                // An event without a zone name repeats in the local time of the device.
                const auto zone = event.timeZoneId.isEmpty()
                                      ? std::optional<fnd::TimeZone>(fnd::TimeZone::localTimeZone())
                                      : fnd::TimeZone::withName(event.timeZoneId);
                // The rule is expanded in the event's zone. If the rule cannot be translated,
                // `starts` stays empty and the event is left out; if the zone name is unknown, the
                // event is treated like a single one below.
                if (!event.rrule.isEmpty() && zone) {
                    if (const auto rule = recurrenceRuleFromRRule(event.rrule, *event.start, *zone))
                        starts =
                            RecurrenceProcessor::occurrenceStarts(*rule, *event.start, *zone, start, end);
                    // An exception date removes an occurrence only when it is exactly the same
                    // instant.
                    std::erase_if(starts, [&event](fnd::Date d) { return event.exdates.contains(d); });
                } else if (*event.start >= start && *event.start <= end) {
                    starts.push_back(*event.start);
                }
                for (const fnd::Date occurrenceStart : starts) {
                    // Works on a copy, because the parsed event is the pattern for the remaining
                    // occurrences.
                    ICSEvent copy = event;
                    copy.start = occurrenceStart;
                    copy.end = occurrenceStart.addingTimeInterval(length);
                    // The copy's own start serves as its recurrence id and tells the occurrences
                    // of one series apart.
                    if (!event.rrule.isEmpty())
                        copy.recurrenceId = occurrenceStart;
                    // The link to the calendar is what lets the next fetch find this item among
                    // the account's events and replace it.
                    if (auto item = ICSFileParser::createCalendarItemFromEvent(copy, context))
                        item->setNativeCalendarAccount(account);
                }
            }
        }
    }
    if (completion)
        completion(true);
}

void NativeCalendarManager::fetchNativeCalendarEventsWithStartDateEndDateCompletionBlock(
    fnd::Date start, fnd::Date end, std::function<void(bool)> completion) {
    // The newest request replaces the earlier ones, whose completions receive false if the
    // cancellation reaches them in time.
    fetchQueue_.cancelAllOperations();
    fetchQueue_.addOperation(
        std::make_shared<NativeCalendarFetchOperation>(*this, start, end, std::move(completion)));
}

// Blocks the calling thread. Called from a fetch's own completion it would wait for the operation
// it is running in.
void NativeCalendarManager::waitUntilQueuedFetchesFinished() {
    fetchQueue_.waitUntilAllOperationsAreFinished();
}

// Translates an RRULE into the type numbers and weekday bits of MeetingRecurrence.
// "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE" gives type 1, interval 2 and days 2 + 8 = 10. Nothing is
// returned when the frequency is not one of the four handled here or a checked part cannot be
// read.
std::optional<RecurrenceRule> NativeCalendarManager::recurrenceRuleFromRRule(const QString& rrule,
                                                                             fnd::Date start,
                                                                             const fnd::TimeZone& zone) {
    static const QStringList kDays{QStringLiteral("SU"), QStringLiteral("MO"), QStringLiteral("TU"),
                                   QStringLiteral("WE"), QStringLiteral("TH"), QStringLiteral("FR"),
                                   QStringLiteral("SA")};
    QHash<QString, QString> parts;
    for (const QString& part : rrule.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        // Names and values are stored in upper case, so the comparisons below can be exact. A part
        // without a name or without "=" is ignored, and a repeated name keeps its last value.
        if (eq > 0)
            parts.insert(part.left(eq).trimmed().toUpper(), part.mid(eq + 1).trimmed().toUpper());
    }
    RecurrenceRule rule;
    bool ok = true;
    rule.interval =
        parts.contains(QStringLiteral("INTERVAL")) ? parts.value(QStringLiteral("INTERVAL")).toInt(&ok) : 1;
    if (!ok)
        return std::nullopt;
    if (parts.contains(QStringLiteral("COUNT"))) {
        const int count = parts.value(QStringLiteral("COUNT")).toInt(&ok);
        // Zero is accepted; a negative count or text that is no number rejects the whole rule.
        if (!ok || count < 0)
            return std::nullopt;
        rule.occurrences = count;
    }
    if (parts.contains(QStringLiteral("UNTIL"))) {
        const QString until = parts.value(QStringLiteral("UNTIL"));
        // A value ending in Z is parsed as it stands. Otherwise only the eight date digits are
        // used and the end becomes the last second of that day in UTC: 20240314 turns into
        // 20240314T235959Z.
        rule.until = until.endsWith(u'Z')
                         ? ActiveSyncDates::parseCompactDateTime(until)
                         : ActiveSyncDates::parseCompactDateTime(until.left(8) + QStringLiteral("T235959Z"));
    }
    if (parts.contains(QStringLiteral("WKST")))
        rule.firstDayOfWeek = std::max<qsizetype>(0, kDays.indexOf(parts.value(QStringLiteral("WKST"))));
    int ordinal = 0;
    for (const QString& day : parts.value(QStringLiteral("BYDAY")).split(u',', Qt::SkipEmptyParts)) {
        // The last two letters are the day and whatever precedes them is the ordinal: "-1FR" gives
        // index 5, so bit 32, and ordinal -1.
        const int index = static_cast<int>(kDays.indexOf(day.right(2)));
        if (index < 0)
            return std::nullopt;
        rule.dayOfWeek |= 1 << index;
        if (day.size() > 2)
            ordinal = day.left(day.size() - 2).toInt();
    }
    // BYSETPOS takes precedence over a number in BYDAY, so "BYDAY=MO;BYSETPOS=2" means the second
    // Monday.
    if (parts.contains(QStringLiteral("BYSETPOS")))
        ordinal = parts.value(QStringLiteral("BYSETPOS")).toInt();
    // The stored form has no negative weeks; the last week of the month is 5, so ordinal -1
    // becomes 5.
    const int weekOfMonth = ordinal < 0 ? 5 : ordinal;
    rule.dayOfMonth = parts.value(QStringLiteral("BYMONTHDAY")).toInt();
    rule.monthOfYear = parts.value(QStringLiteral("BYMONTH")).toInt();
    const QString freq = parts.value(QStringLiteral("FREQ"));
    if (freq == u"DAILY") {
        rule.type = 0;
    } else if (freq == u"WEEKLY") {
        rule.type = 1;
    } else if (freq == u"MONTHLY") {
        // Weekdays turn a monthly rule into the nth-weekday type, which needs an ordinal;
        // "FREQ=MONTHLY;BYDAY=MO" has none and is rejected.
        rule.type = rule.dayOfWeek ? 3 : 2;
        rule.weekOfMonth = weekOfMonth;
        if (rule.type == 3 && ordinal == 0)
            return std::nullopt;
    } else if (freq == u"YEARLY") {
        rule.type = rule.dayOfWeek ? 6 : 5;
        rule.weekOfMonth = weekOfMonth;
        // Missing parts come from the start date as seen in the event's zone, since the UTC date
        // can be a day off near midnight. A plain "FREQ=YEARLY" starting on 14 March becomes type
        // 5 with month 3 and day 14. An nth-weekday rule can borrow the month this way but not the
        // ordinal.
        if (rule.monthOfYear == 0 || (rule.type == 6 && ordinal == 0)) {
            // The month (and day) of the start.
            const QDateTime local =
                QDateTime::fromMSecsSinceEpoch(start.msecsSinceEpoch(), QTimeZone(zone.name().toUtf8()));
            if (rule.monthOfYear == 0)
                rule.monthOfYear = local.date().month();
            if (rule.type == 5 && rule.dayOfMonth == 0)
                rule.dayOfMonth = local.date().day();
            if (rule.type == 6 && ordinal == 0)
                return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return rule;
}
