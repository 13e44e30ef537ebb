#include "store/RightsManagementTemplate.h"

#include "activesync/elements/RightsMgmtParser.h"
#include "store/RightsManagementLicense.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;

std::shared_ptr<RightsManagementTemplate>
RightsManagementTemplate::createFromActiveSyncRightsManagementTemplate(
    const RightsMgmtTemplate& activeSyncTemplate, const ManagedObjectContextPtr& context,
    const std::shared_ptr<TKExchangeAccount>& account) {
    auto row = insertInManagedObjectContext(context);
    if (!row)
        return nullptr;
    row->setTemplateID(activeSyncTemplate.templateID);
    row->setTemplateName(activeSyncTemplate.templateName);
    row->setTemplateDescription(activeSyncTemplate.templateDescription);
    row->setTimestamp(fnd::Date::now());
    row->setExchangeAccount(account);
    return row;
}

void RightsManagementTemplate::createFromActiveSyncTemplates(
    const QList<std::shared_ptr<RightsMgmtTemplate>>& templates, const ManagedObjectContextPtr& context,
    const std::shared_ptr<TKExchangeAccount>& account) {
    for (const auto& activeSyncTemplate : templates) {
        if (activeSyncTemplate)
            createFromActiveSyncRightsManagementTemplate(*activeSyncTemplate, context, account);
    }
}

std::optional<std::vector<std::shared_ptr<RightsManagementTemplate>>>
RightsManagementTemplate::findAllRightsManagementTemplatesInAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(_RightsManagementTemplateRelationships::exchangeAccount) == account->objectID();
    request.sortDescriptors = {{_RightsManagementTemplateAttributes::timestamp, true}};
    return StoreLog::fetch<RightsManagementTemplate>(account->managedObjectContext(), request);
}

void RightsManagementTemplate::deleteAllRightsManagementTemplatesInAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    const auto rows = findAllRightsManagementTemplatesInAccount(account);
    if (!rows)
        return;
    const auto context = account->managedObjectContext();
    for (const auto& row : *rows) {
        if (context)
            context->deleteObject(row);
    }
}

std::shared_ptr<RightsManagementTemplate>
RightsManagementTemplate::findRightsManagementTemplateWithTemplateID(
    const QString& templateID, const ManagedObjectContextPtr& context,
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate =
        key(_RightsManagementTemplateAttributes::templateID).equals(templateID, kCaseInsensitive) &&
        key(_RightsManagementTemplateRelationships::exchangeAccount) == account->objectID();
    request.fetchLimit = 1;
    return StoreLog::fetchFirst<RightsManagementTemplate>(context, request);
}

std::shared_ptr<RightsManagementTemplate>
RightsManagementTemplate::findOrCreateRightsManagementTemplateFromLicenseWithTemplateID(
    const QString& templateID, const ManagedObjectContextPtr& context,
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (auto found = findRightsManagementTemplateWithTemplateID(templateID, context, account))
        return found;
    const auto license =
        RightsManagementLicense::findRightsManagementLicenseWithTemplateID(templateID, context);
    if (!license)
        return nullptr;
    auto row = insertInManagedObjectContext(context);
    if (!row)
        return nullptr;
    row->setTemplateID(license->templateID());
    row->setTemplateName(license->templateName());
    row->setTemplateDescription(license->templateDescription());
    row->setTimestamp(fnd::Date::now());
    row->setExchangeAccount(account);
    return row;
}
