/*
 * Changes, deletes and checks calendar items before they are saved. Deletion takes two forms: some
 * rows are removed from the context at once, others only get isMarkedForDelete, so that the
 * fetches for deletable items can still find them. An item with an instanceIdAsDate is one
 * occurrence of a series, and an item without it is the series itself or a single event; the two
 * are deleted differently. The change queries work from changedValues(), and saveAndUpdate()
 * regenerates occurrences, saves and then announces the result.
 */
#include "calendar/CalendarItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QVariantList>

using namespace store;

namespace {
using ChangeA = _CalendarItemAttributes;
using ChangeR = _CalendarItemRelationships;
} // namespace

// Removes rows directly instead of marking them. The query sets no condition on instanceIdAsDate,
// so a series and the occurrences that share its item id go together. An empty id is refused
// because items without a server id can hold an empty itemId and would match.
void CalendarItem::deleteAllCalendarItemsWithServerIdFolder(const QString& itemId,
                                                            const std::shared_ptr<Folder>& folder) {
    if (!folder || itemId.isEmpty())
        return;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(ChangeR::folder) == folder && key(ChangeA::itemId) == itemId;
    const auto context = folder->managedObjectContext();
    const auto items = StoreLog::fetch<CalendarItem>(context, request);
    if (!items)
        return;
    for (const auto& item : *items)
        context->deleteObject(item); // exceptions, attendees and the recurrence go with it
}

// Only marks rows; saving is left to the caller. For an occurrence, the deletion is also recorded
// on the series as a deleted exception, and the occurrence is marked even when no series is found.
void CalendarItem::prepareForDeleteCommit() {
    const auto account = exchangeAccount();
    if (const auto instance = instanceIdAsDate()) {
        const auto series =
            findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(itemId(), folder(), true);
        if (series) {
            if (auto exception =
                    MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(*instance, series)) {
                exception->setDeletedOccurrence(true);
                exception->setIsModified(true);
            }
            bool ok = false;
            // ok stays false when there is no account or the version is not a number, and the
            // series is then left unflagged. The limit is inclusive: "14.1" flags the series as
            // modified, "16.0" does not.
            const double version = account ? account->easVersion().toDouble(&ok) : 0.0;
            if (ok && version <= 14.1)
                series->setIsModified(true);
        }
        // isMarkedForDelete and isException are both needed, because
        // fetchDeletableExceptionOccurrencesWithAccountAndFolder() asks for the two together,
        // along with a non-empty itemId.
        setIsModified(true);
        setIsMarkedForDelete(true);
        setIsException(true);
        return;
    }
    // A series or a normal item: found again by uid, item id and account, marked with its occurrences.
    CalendarItemPtr target = std::static_pointer_cast<CalendarItem>(shared_from_this());
    // Without an account or uid, or when nothing matches, the target stays this object. An item
    // with no server id yet is matched by clientId instead of itemId.
    if (account && !uid().isEmpty()) {
        auto request = FetchRequest::withEntityName(entityName());
        request.predicate =
            key(ChangeR::exchangeAccount) == account && key(ChangeA::uid) == uid() &&
            key(ChangeA::instanceIdAsDate).isNil() &&
            (itemId().isEmpty() ? key(ChangeA::clientId) == clientId() : key(ChangeA::itemId) == itemId());
        if (auto found = StoreLog::fetchFirst<CalendarItem>(managedObjectContext(), request))
            target = found;
    }
    target->setIsMarkedForDelete(true);
    // Occurrences are found through the item id they share with the series, so a series without
    // one has none to look up here.
    if (target->recurrence() && !target->itemId().isEmpty()) {
        for (const auto& occurrence : findAllOccurrencesWithServerIdAccount(target->itemId(), account))
            occurrence->setIsMarkedForDelete(true);
    }
}

// The occurrence that stood at the exception's original start is marked, while the exception row
// itself is deleted. An exception without an original start is simply deleted.
void CalendarItem::deleteExceptionsAndCorrespondingOccurrences() {
    const auto context = managedObjectContext();
    for (const auto& exception : exceptions()) {
        if (const auto original = exception->exceptionOriginalStartTime()) {
            if (auto occurrence =
                    fetchDeletableOccurrenceWithItemIdInstanceIdAsDateFolder(itemId(), *original, folder()))
                occurrence->setIsMarkedForDelete(true);
        }
        context->deleteObject(exception);
    }
}

bool CalendarItem::haveTimePropertiesChanged() const {
    const QVariantMap changed = changedValues();
    return changed.contains(ChangeA::start) || changed.contains(ChangeA::end);
}

// A replaced recurrence shows up in the item's own changes, but one edited in place shows up only
// in the changes of the recurrence object, hence the second check.
bool CalendarItem::hasRecurrenceMeetingTimeChanged() const {
    const QVariantMap changed = changedValues();
    if (changed.contains(ChangeA::start) || changed.contains(ChangeA::end) ||
        changed.contains(ChangeR::recurrence))
        return true;
    const auto r = recurrence();
    return r && !r->changedValues().isEmpty();
}

// All three conditions are needed: swapping one recurrence for another fails the second, and
// adding one and removing it again before a save fails the third.
bool CalendarItem::modifiedFromRecurringToNonRecurring() const {
    const QVariantMap changed = changedValues();
    return changed.contains(ChangeR::recurrence) && !recurrence() &&
           !committedValuesForKeys({ChangeR::recurrence}).value(ChangeR::recurrence).isNull();
}

bool CalendarItem::onlyReminderOrBusyStatusChanged() const {
    const QVariantMap changed = changedValues();
    // An unchanged item is not a reminder-only change; returning true here would make
    // sendUpdateToAll() stop without mailing anyone.
    if (changed.isEmpty())
        return false;
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        if (it.key() != ChangeA::reminderMinutesBeforeStart && it.key() != ChangeA::busyStatus)
            return false;
    }
    return true;
}

// Runs through all the checks instead of stopping at the first failure. One failure is returned as
// it is; several are wrapped in an error with code 1560. A missing title and a missing end, for
// example, give 1560 with codes 1 and 3 in NSDetailedErrors.
std::optional<fnd::Error> CalendarItem::validateConsistency() const {
    static const QString kDomain = QStringLiteral("CalendarItemErrorDomain");
    std::vector<fnd::Error> errors;
    const auto add = [&](int code, const QString& reason, const QString& suggestion,
                         const QString& description = {}) {
        QVariantMap info;
        info.insert(QStringLiteral("NSLocalizedFailureReason"), reason);
        if (!suggestion.isEmpty())
            info.insert(QStringLiteral("NSLocalizedRecoverySuggestion"), suggestion);
        if (!description.isEmpty())
            info.insert(QStringLiteral("NSLocalizedDescription"), description);
        errors.emplace_back(kDomain, code, info);
    };
    if (isEventTitleEmpty())
        add(1, QStringLiteral("Missing Title"), QStringLiteral("Please Enter an Event Title"));
    if (!start())
        add(2, QStringLiteral("Missing Start Time"), QStringLiteral("Please Enter an Start Time"));
    if (!end())
        add(3, QStringLiteral("Missing End Time"), QStringLiteral("Please Enter an End Time"));
    // Equal times pass, so an event of zero length is valid. Missing times were reported above and
    // are not dereferenced here.
    if (start() && end() && *start() > *end())
        add(4, QStringLiteral("End Time must start at or after Start Time"), {});
    if (!isRecurringEventDurationValid())
        add(5,
            QStringLiteral(
                "The duration of the calendar event must be shorter than how frequently it occurs."),
            {}, QStringLiteral("Invalid Event Duration"));
    if (const auto r = recurrence(); r && r->until() && start() && *r->until() < *start())
        add(6, QStringLiteral("Repeat end date can not be before event start date."), {});
    if (errors.empty())
        return std::nullopt;
    if (errors.size() == 1)
        return errors.front();
    QVariantList detailed;
    for (const auto& error : errors)
        detailed << QVariant::fromValue(error);
    return fnd::Error(kDomain, 1560, {{QStringLiteral("NSDetailedErrors"), detailed}});
}

// Occurrences are regenerated first so that the same save stores them. The refresh notification is
// posted only after the save reports success, so listeners do not reload for a refused one.
fnd::Status CalendarItem::saveAndUpdate() {
    regenerateAllOccurrences();
    const auto context = managedObjectContext();
    if (!context)
        return fnd::Status(fnd::Error(QStringLiteral("CalendarItemErrorDomain"), 0, {}));
    auto status = context->save();
    if (status)
        fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(kRefreshCalendarUINotification));
    return status;
}
