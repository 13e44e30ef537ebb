// The server's device policy of an account (entity "ActiveSyncPolicies"): the values of the policy
// document of a Provision reply, each nil when the reply did not carry it, with the policy's
// approved-application hashes and unapproved in-ROM application names.
//
// A policy is made unattached (createFromPolicyParser), attached to its account by the account's
// setActiveSyncPolicies (which also writes the policy log file), refilled whole by
// populateFromPolicyParser when the server sends a new policy, and deleted at the next save once no
// account refers to it.
#pragma once

#include "store/_ActiveSyncPolicies.h"

class PolicyEASProvisionDoc;

class ActiveSyncPolicies : public _ActiveSyncPolicies {
public:
    using _ActiveSyncPolicies::_ActiveSyncPolicies;

    // A new, unsaved policy filled from the document; null when the document or context is null.
    static std::shared_ptr<ActiveSyncPolicies>
    createFromPolicyParser(const std::shared_ptr<PolicyEASProvisionDoc>& document,
                           const store::ManagedObjectContextPtr& context);

    // Every value from the document (nil included); both application lists are replaced by the
    // document's, in its order. Entries of the old lists are deleted.
    void populateFromPolicyParser(const PolicyEASProvisionDoc& document);

    // Writes description() to "TvnLog_ActiveSyncPolicies.txt" in the account's folder of the logs
    // folder, replacing the earlier file, with the protection of the policy log file category.
    // Failures are logged only.
    void writeActiveSyncPoliciesLogFile();

    // The entity, the object's id and every value ("(null)" for nil), one value a line, then the
    // two application lists.
    QString description() const;

    // A policy that belongs to no account deletes itself.
    void willSave() override;
};

using ActiveSyncPoliciesPtr = std::shared_ptr<ActiveSyncPolicies>;
