// Keeps the links between VIPs, messages and conversations true while mail, conversations, contacts
// and VIPs change anywhere: every message points to the VIP whose contact sent it, every VIP holds the
// messages its contact sent and their conversations, every conversation holds the VIPs of its
// messages.
//
// One engine per process. It listens to every save of the store's contexts (its own and other stores'
// excepted), replays each save into a context of its own on that context's private queue (one piece
// of work at a time, in the order of the saves), recomputes only what the save touched (inserted
// messages, inserted or updated conversations, inserted VIPs, VIPs whose contact's e-mail addresses
// changed) and saves. Saving contexts never wait: the save handler only collects object ids.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QSet>
#include <memory>
#include <vector>

class ManagedVIPContact;
class TKExchangeAccount;

class VIPContactEngine : public std::enable_shared_from_this<VIPContactEngine> {
public:
    // The engine, made on first call: its context and VIP list are ready on return, and a full
    // recomputation of every VIP is queued.
    static std::shared_ptr<VIPContactEngine> instance();
    // Ends the engine made by instance() (tests: each has its own store).
    static void resetInstance();
    ~VIPContactEngine();

    // Runs `block` on the engine's queue and waits for it (tests wait for the engine this way).
    void waitForBlockOnQueue(const fnd::Block& block);
    void addBlockToQueue(fnd::Block block);
    store::ManagedObjectContextPtr managedObjectContext() const { return context_; }

    // The first VIP of the account whose contact holds "<address>" in one of its stored addresses.
    std::shared_ptr<ManagedVIPContact>
    vipContactForEmailAddress(const QString& address,
                              const std::shared_ptr<TKExchangeAccount>& account) const;
    // Recomputes the VIP's messages (by its contact's bare addresses) and their conversations.
    void updateRelationshipSetForVipContact(const std::shared_ptr<ManagedVIPContact>& vip);
    void updateVIPContactsForMessageObjectIDs(const std::vector<store::ManagedObjectID>& ids);
    void updateVIPContactsForConversationIDs(const std::vector<store::ManagedObjectID>& ids);

private:
    VIPContactEngine() = default;
    void start();
    void mergeChangesFromSave(const store::SaveChanges& changes, const fnd::Notification& notification);
    void reloadVipContacts();

    store::ManagedObjectContextPtr context_;
    std::vector<std::shared_ptr<ManagedVIPContact>> vipContacts_;
    fnd::ObserverToken saveObserver_;
};
