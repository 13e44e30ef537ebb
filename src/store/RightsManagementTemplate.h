// A rights-management template the server offers an account (entity "RightsManagementTemplate"):
// its identifier, name and description, and when the row was made (the order of the account's list).
// What the account set-up and the template refresh need of it; lookups by identifier compare it
// ignoring case.
#pragma once

#include "store/_RightsManagementTemplate.h"

#include <QtCore/QList>

class RightsMgmtTemplate;
class TKExchangeAccount;

class RightsManagementTemplate : public _RightsManagementTemplate {
public:
    using _RightsManagementTemplate::_RightsManagementTemplate;

    // A new row with the template's three texts, now as timestamp and the account.
    static std::shared_ptr<RightsManagementTemplate>
    createFromActiveSyncRightsManagementTemplate(const RightsMgmtTemplate& activeSyncTemplate,
                                                 const store::ManagedObjectContextPtr& context,
                                                 const std::shared_ptr<TKExchangeAccount>& account);
    // One row per template, in list order; existing rows with the same identifier are not looked for.
    static void createFromActiveSyncTemplates(const QList<std::shared_ptr<RightsMgmtTemplate>>& templates,
                                              const store::ManagedObjectContextPtr& context,
                                              const std::shared_ptr<TKExchangeAccount>& account);
    // The account's templates by timestamp, fetched in the account's context; nullopt when the fetch
    // failed.
    static std::optional<std::vector<std::shared_ptr<RightsManagementTemplate>>>
    findAllRightsManagementTemplatesInAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static void
    deleteAllRightsManagementTemplatesInAccount(const std::shared_ptr<TKExchangeAccount>& account);
};
