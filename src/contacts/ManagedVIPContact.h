// A VIP (entity "ManagedVIPContact"): a contact in its account's ordered VIP list, with the messages and
// conversations the VIP engine attributes to it. On the server VIP status is the contact category
// "VIP": linking a contact adds the category, deleting the entry removes it, and both mark a client
// change for upload.
#pragma once

#include "store/_ManagedVIPContact.h"

class Folder;

class ManagedVIPContact : public _ManagedVIPContact {
public:
    using _ManagedVIPContact::_ManagedVIPContact;

    // A new entry at the end of the account's list (the list renumbered first), without contact.
    static std::shared_ptr<ManagedVIPContact>
    createForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static std::shared_ptr<ManagedVIPContact>
    createForContact(const std::shared_ptr<ManagedObjectContact>& contact);
    // Renumbers the account's entries 0 to n-1 and returns n.
    static quint64 ensureOrderOfListForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    void setContact(const std::shared_ptr<ManagedObjectContact>& value) override;
    void moveContactTo(quint64 index);
    void removeFromOrderList();

    static std::optional<std::vector<std::shared_ptr<ManagedVIPContact>>>
    allVIPContactsForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static std::optional<std::vector<std::shared_ptr<ManagedVIPContact>>>
    allVIPContactsInContext(const store::ManagedObjectContextPtr& context);
    static quint64 countForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    quint64 numberOfUnreadMessagesInFolder(const std::shared_ptr<Folder>& folder) const;
    static quint64 numberOfInboxUnreadMessagesForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static quint64
    numberOfInboxConversationUnreadMessagesForAccount(const std::shared_ptr<TKExchangeAccount>& account);

    void willSave() override;
    void prepareForDeletion() override;
};
