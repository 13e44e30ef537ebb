/*
 * Turns the two export policies into a list of lower-case field keys and answers, key by key,
 * whether a contact field may be copied out. The list is worked out once, in the constructor, and
 * isContactFieldExportable() then consults it for the life of the object. Presets are compared
 * exactly, and a preset that is not recognised yields no list, which refuses every key.
 */
#include "contacts/ExportableContactFieldManager.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"

using namespace Qt::StringLiterals;

// Both policies are read at this moment. A policy that changes later has no effect on an existing
// manager, so make a new one for each export.
ExportableContactFieldManager::ExportableContactFieldManager()
    : ExportableContactFieldManager(ZulManager::exportableContactFieldPolicy(),
                                    ZulManager::exportableContactCustomFields()) {}

// The list is computed from the parameters and not from the two string members, so it does not
// depend on the order in which the members are initialised.
ExportableContactFieldManager::ExportableContactFieldManager(const QString& policy,
                                                             const QString& customFields)
    : contactFieldExportPolicy(policy)
    , customContactFieldExportPolicy(customFields)
    , exportableContactFields(exportableFieldsForExportPolicy(policy, customFields)) {
    // An empty policy is logged but not replaced by a default. It matches no preset, so the list
    // stays unset and every field is refused.
    if (contactFieldExportPolicy.isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"No contact export policy found!");
}

std::optional<QStringList>
ExportableContactFieldManager::exportableFieldsForExportPolicy(const QString& policy,
                                                               const QString& customFields) {
    // The comparison is exact: "all" or "Name, Phone" with a space matches no preset and falls
    // through to the empty result at the end.
    if (policy == u"All") {
        // isContactFieldExportable() answers true under "All" before it looks at this list, so a
        // key absent from here is still exportable. The list matters to callers that read
        // exportableContactFields directly.
        return QStringList{u"anniversary"_s,
                           u"assistantname"_s,
                           u"assistanttelephonenumber"_s,
                           u"birthday"_s,
                           u"contactsbody"_s,
                           u"contactsbodysize"_s,
                           u"contactsbodytruncated"_s,
                           u"business2telephonenumber"_s,
                           u"businessaddresscity"_s,
                           u"businessaddresscountry"_s,
                           u"businessaddresspostalcode"_s,
                           u"businessaddressstate"_s,
                           u"businessaddressstreet"_s,
                           u"businessfaxnumber"_s,
                           u"businesstelephonenumber"_s,
                           u"cartelephonenumber"_s,
                           u"contactscategories"_s,
                           u"contactscategory"_s,
                           u"child"_s,
                           u"children"_s,
                           u"companyname"_s,
                           u"department"_s,
                           u"email1address"_s,
                           u"email2address"_s,
                           u"email3address"_s,
                           u"fileas"_s,
                           u"firstname"_s,
                           u"home2telephonenumber"_s,
                           u"homeaddresscity"_s,
                           u"homeaddresscountry"_s,
                           u"homeaddresspostalcode"_s,
                           u"homeaddressstate"_s,
                           u"homeaddressstreet"_s,
                           u"homefaxnumber"_s,
                           u"hometelephonenumber"_s,
                           u"jobtitle"_s,
                           u"lastname"_s,
                           u"middlename"_s,
                           u"mobiletelephonenumber"_s,
                           u"notes"_s,
                           u"officelocation"_s,
                           u"otheraddresscity"_s,
                           u"otheraddresscountry"_s,
                           u"otheraddresspostalcode"_s,
                           u"otheraddressstate"_s,
                           u"otheraddressstreet"_s,
                           u"pagernumber"_s,
                           u"radiotelephonenumber"_s,
                           u"spouse"_s,
                           u"suffix"_s,
                           u"title"_s,
                           u"webpage"_s,
                           u"yomicompanyname"_s,
                           u"yomifirstname"_s,
                           u"yomilastname"_s,
                           u"compressedrtf"_s,
                           u"picture"_s,
                           u"customerid"_s,
                           u"governmentid"_s,
                           u"imaddress"_s,
                           u"imaddress2"_s,
                           u"imaddress3"_s,
                           u"managername"_s,
                           u"companymainphone"_s,
                           u"accountname"_s,
                           u"nickname"_s,
                           u"mms"_s};
    }
    // Fax and pager numbers are not part of this preset, nor are the title and the suffix.
    if (policy == u"Name,Phone") {
        return QStringList{u"firstname"_s,
                           u"middlename"_s,
                           u"lastname"_s,
                           u"nickname"_s,
                           u"yomifirstname"_s,
                           u"yomilastname"_s,
                           u"assistanttelephonenumber"_s,
                           u"companymainphone"_s,
                           u"business2telephonenumber"_s,
                           u"businesstelephonenumber"_s,
                           u"cartelephonenumber"_s,
                           u"home2telephonenumber"_s,
                           u"hometelephonenumber"_s,
                           u"mobiletelephonenumber"_s,
                           u"radiotelephonenumber"_s};
    }
    // The same keys as "Name,Phone" plus the title and the three email addresses.
    if (policy == u"Name,Phone,Email") {
        return QStringList{u"title"_s,
                           u"firstname"_s,
                           u"middlename"_s,
                           u"lastname"_s,
                           u"nickname"_s,
                           u"yomifirstname"_s,
                           u"yomilastname"_s,
                           u"companymainphone"_s,
                           u"assistanttelephonenumber"_s,
                           u"business2telephonenumber"_s,
                           u"businesstelephonenumber"_s,
                           u"cartelephonenumber"_s,
                           u"home2telephonenumber"_s,
                           u"hometelephonenumber"_s,
                           u"mobiletelephonenumber"_s,
                           u"radiotelephonenumber"_s,
                           u"email1address"_s,
                           u"email2address"_s,
                           u"email3address"_s};
    }
    if (policy == u"Custom") {
        // First and last name are granted under "Custom" even when the custom list is empty or
        // null.
        QStringList keys{u"firstname"_s, u"lastname"_s};
        if (!customFields.isNull()) {
            for (const QString& piece : customFields.split(u',')) {
                // Pieces are trimmed and lower-cased, and blank ones dropped: " Email1Address,
                // ,jobtitle" gives firstname, lastname, email1address, jobtitle. A key that is
                // repeated stays in the list twice, which does not change a lookup.
                const QString key = piece.trimmed().toLower();
                if (!key.isEmpty())
                    keys << key;
            }
        }
        return keys;
    }
    // No list, as distinct from an empty one, marks a preset that was not recognised.
    return std::nullopt;
}

// The key is lower-cased before the lookup, so callers may pass "managerName" for "managername".
// The listed keys must therefore be lower case themselves, or they would never match.
bool ExportableContactFieldManager::isContactFieldExportable(const QString& key) const {
    if (contactFieldExportPolicy == u"All")
        return true;
    return exportableContactFields && exportableContactFields->contains(key.toLower());
}
