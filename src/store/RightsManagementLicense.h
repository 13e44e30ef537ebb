// The rights the server grants the user on one received protected message (entity
// "RightsManagementLicense"): nine allowed actions, whether the user owns the content, who owns it,
// when the content expires (noExpirationDate() means never) and the template it was protected with.
// A licence belongs to its one message; the mail model replaces or removes it when a fetch says so.
// No operation here saves: the caller does, on its context's thread.
#pragma once

#include "store/_RightsManagementLicense.h"

class RightsMgmtLic;

class RightsManagementLicense : public _RightsManagementLicense {
public:
    using _RightsManagementLicense::_RightsManagementLicense;

    // A new licence with the parsed licence's fifteen values; the caller links it to its message.
    static std::shared_ptr<RightsManagementLicense>
    createFromActiveSyncRightsManagementLicense(const RightsMgmtLic& license,
                                                const store::ManagedObjectContextPtr& context);
    // A new licence with the same fifteen values as `license` and no message.
    static std::shared_ptr<RightsManagementLicense>
    createFromRightsManagementLicense(const RightsManagementLicense& license,
                                      const store::ManagedObjectContextPtr& context);
    // 9999-12-30T23:59:59.999Z: the content never expires.
    static fnd::Date noExpirationDate();
    // One licence of the context (any message, any account) with that template identifier, ignoring
    // case; null when none.
    static std::shared_ptr<RightsManagementLicense>
    findRightsManagementLicenseWithTemplateID(const QString& templateID,
                                              const store::ManagedObjectContextPtr& context);

    // The content has an expiry date other than noExpirationDate() that is not later than now.
    bool hasContentExpired() const;
};
