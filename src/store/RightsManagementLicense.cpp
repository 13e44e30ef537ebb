#include "store/RightsManagementLicense.h"

#include "activesync/elements/RightsMgmtParser.h"
#include "store/StoreLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

using namespace store;

namespace {

template <typename Source> void copyLicenseValues(const Source& source, RightsManagementLicense& target) {
    target.setEditAllowedValue(source.editAllowed);
    target.setReplyAllowedValue(source.replyAllowed);
    target.setReplyAllAllowedValue(source.replyAllAllowed);
    target.setForwardAllowedValue(source.forwardAllowed);
    target.setModifyRecipientsAllowedValue(source.modifyRecipientsAllowed);
    target.setExtractAllowedValue(source.extractAllowed);
    target.setPrintAllowedValue(source.printAllowed);
    target.setExportAllowedValue(source.exportAllowed);
    target.setProgrammaticAccessAllowedValue(source.programmaticAccessAllowed);
    target.setOwnerValue(source.owner);
    target.setContentExpiryDate(source.contentExpiryDate);
    target.setContentOwner(source.contentOwner);
    target.setTemplateID(source.templateID);
    target.setTemplateName(source.templateName);
    target.setTemplateDescription(source.templateDescription);
}

// The stored licence's values in the parsed licence's shape.
struct LicenseValues {
    bool editAllowed, replyAllowed, replyAllAllowed, forwardAllowed, modifyRecipientsAllowed, extractAllowed,
        printAllowed, exportAllowed, programmaticAccessAllowed, owner;
    std::optional<fnd::Date> contentExpiryDate;
    QString contentOwner, templateID, templateName, templateDescription;
};

} // namespace

std::shared_ptr<RightsManagementLicense>
RightsManagementLicense::createFromActiveSyncRightsManagementLicense(const RightsMgmtLic& license,
                                                                     const ManagedObjectContextPtr& context) {
    auto row = insertInManagedObjectContext(context);
    if (row)
        copyLicenseValues(license, *row);
    return row;
}

std::shared_ptr<RightsManagementLicense>
RightsManagementLicense::createFromRightsManagementLicense(const RightsManagementLicense& license,
                                                           const ManagedObjectContextPtr& context) {
    auto row = insertInManagedObjectContext(context);
    if (!row)
        return nullptr;
    const LicenseValues values{license.editAllowedValue(),
                               license.replyAllowedValue(),
                               license.replyAllAllowedValue(),
                               license.forwardAllowedValue(),
                               license.modifyRecipientsAllowedValue(),
                               license.extractAllowedValue(),
                               license.printAllowedValue(),
                               license.exportAllowedValue(),
                               license.programmaticAccessAllowedValue(),
                               license.ownerValue(),
                               license.contentExpiryDate(),
                               license.contentOwner(),
                               license.templateID(),
                               license.templateName(),
                               license.templateDescription()};
    copyLicenseValues(values, *row);
    return row;
}

fnd::Date RightsManagementLicense::noExpirationDate() {
    return fnd::Date::fromQDateTime(QDateTime(QDate(9999, 12, 30), QTime(23, 59, 59, 999), Qt::UTC));
}

std::shared_ptr<RightsManagementLicense>
RightsManagementLicense::findRightsManagementLicenseWithTemplateID(const QString& templateID,
                                                                   const ManagedObjectContextPtr& context) {
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate =
        key(_RightsManagementLicenseAttributes::templateID).equals(templateID, kCaseInsensitive);
    request.fetchLimit = 1;
    return StoreLog::fetchFirst<RightsManagementLicense>(context, request);
}

bool RightsManagementLicense::hasContentExpired() const {
    const auto expiry = contentExpiryDate();
    if (!expiry || *expiry == noExpirationDate())
        return false;
    return *expiry <= fnd::Date::now();
}
