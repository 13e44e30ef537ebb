// TKExchangeAccount(ActiveSyncPolicies): what the sync, send and download paths ask of the server's
// policy of an account, and the setter that applies the policy's age limits to the sync filters.
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "store/ActiveSyncPolicies.h"
#include "store/TKExchangeAccount.h"
#include "store/TextValues.h"

using namespace Qt::StringLiterals;

namespace {

// The truncation size of the policies in bytes, when there is one.
std::optional<qint32> policyTruncationSize(const TKExchangeAccount& account) {
    // One snapshot of the policies is tested and then read, so the value and the null check belong
    // to the same object. No policies means no size, which callers must keep apart from a size of
    // 0.
    const auto policies = account.activeSyncPolicies();
    if (!policies)
        return std::nullopt;
    const auto kilobytes = account.allowsHtmlEmail() ? policies->maxEmailHTMLBodyTruncationSize()
                                                     : policies->maxEmailBodyTruncationSize();
    // Only an absent value and -1 count as no limit. A 0 passes through as a real size of 0 bytes,
    // and 100 becomes 102400.
    if (!kilobytes || *kilobytes == -1)
        return std::nullopt;
    // A 32-bit product as the policy's reader makes it; the value wraps rather than overflows.
    return static_cast<qint32>(static_cast<quint32>(*kilobytes) * 1024u);
}

} // namespace

bool TKExchangeAccount::allowsHtmlEmail() const {
    const auto policies = activeSyncPolicies();
    if (!policies || !policies->allowHTMLEmail())
        return true;
    return *policies->allowHTMLEmail();
}

std::optional<qint32> TKExchangeAccount::syncTruncationSize() const {
    return policyTruncationSize(*this);
}

qint32 TKExchangeAccount::syncTruncationSizeWithDefaultSizeIfNoneSpecified(quint32 defaultSize) const {
    const auto size = policyTruncationSize(*this);
    // The optional is tested rather than its number, so a policy size of 0 wins over the default.
    // A default above 2147483647 turns negative in the cast.
    const qint32 result = size ? *size : static_cast<qint32>(defaultSize);
    TVN_LOG(TVNLOG_INFO, u"Using truncation size of %d for sync request, using value from policy = %@",
            result, size ? u"YES"_s : u"NO"_s);
    return result;
}

void TKExchangeAccount::setActiveSyncPolicies(const std::shared_ptr<ActiveSyncPolicies>& value) {
    // The base setter runs first, so a null value still detaches the old policies. The return
    // below then leaves both filters as they were.
    _TKExchangeAccount::setActiveSyncPolicies(value);
    if (!value)
        return;
    if (const auto maxEmailAge = value->maxEmailAgeFilter()) {
        willAccessValueForKey(_TKExchangeAccountAttributes::emailSyncFilter);
        // The primitive is read because emailSyncFilter() always returns a number as text and so
        // cannot show that nothing is stored.
        const bool hasFilter = !primitiveEmailSyncFilter().isNull();
        didAccessValueForKey(_TKExchangeAccountAttributes::emailSyncFilter);
        const QString current = hasFilter ? emailSyncFilter() : ZulManager::maxSyncInterval();
        // With a current filter of 5 and a policy age of 3 this gives 3. With a policy age of 0,
        // meaning no limit, the 5 stays.
        const qint64 lowered = lowerEmailSyncFilter(TextValues::integerValue(current), *maxEmailAge);
        setEmailSyncFilter(QString::number(lowered));
    }
    const qint32 maxCalendarAge = value->maxCalendarAgeFilterValue();
    const QString calendarFilter = calendarSyncFilter();
    const bool hasCalendarFilter = !calendarFilter.isEmpty();
    // A policy value of 1 or more replaces a higher stored one: 4 replaces "6", while 6 leaves "4"
    // alone. A value below 1 is written only when the account has no calendar filter.
    if (maxCalendarAge >= 1) {
        if (!hasCalendarFilter || maxCalendarAge < TextValues::integerValue(calendarFilter))
            setCalendarSyncFilter(QString::number(maxCalendarAge));
    } else if (!hasCalendarFilter) {
        setCalendarSyncFilter(QString::number(maxCalendarAge));
    }
    value->writeActiveSyncPoliciesLogFile();
}

bool TKExchangeAccount::isPermittedAttachmentSize(quint64 length) const {
    const auto policies = activeSyncPolicies();
    // The test for 0 or less has to come before the cast below, which would turn -1 into a huge
    // unsigned maximum.
    if (!policies || !policies->maxAttachmentSize() || *policies->maxAttachmentSize() <= 0)
        return true;
    return length <= static_cast<quint64>(*policies->maxAttachmentSize());
}

bool TKExchangeAccount::allowedToDownloadAttachments() const {
    const auto policies = activeSyncPolicies();
    if (!policies || !policies->attachmentsEnabled())
        return true;
    return *policies->attachmentsEnabled();
}

bool TKExchangeAccount::shouldOrganizerSendMeetingUpdateMails() const {
    bool ok = false;
    const double version = easVersion().toDouble(&ok);
    // "14.1" gives true and "16.0" gives false. Text that doesn't parse as a number, the empty
    // string included, gives true.
    return !ok || version < 16.0;
}
