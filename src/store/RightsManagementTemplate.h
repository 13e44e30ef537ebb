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
    // The account's template with that identifier (ignoring case) in the context, or null.
    static std::shared_ptr<RightsManagementTemplate>
    findRightsManagementTemplateWithTemplateID(const QString& templateID,
                                               const store::ManagedObjectContextPtr& context,
                                               const std::shared_ptr<TKExchangeAccount>& account);
    // That template; else a new one made from a licence of the context that carries the identifier;
    // null when neither exists (so the no-protection identifier "0" gives none).
    static std::shared_ptr<RightsManagementTemplate>
    findOrCreateRightsManagementTemplateFromLicenseWithTemplateID(
        const QString& templateID, const store::ManagedObjectContextPtr& context,
        const std::shared_ptr<TKExchangeAccount>& account);
};
