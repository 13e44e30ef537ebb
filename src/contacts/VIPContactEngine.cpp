#include "contacts/VIPContactEngine.h"

#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "store/ManagedObjectConversation.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QHash>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {
std::mutex& engineMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<VIPContactEngine>& engineSlot() {
    static auto* slot = new std::shared_ptr<VIPContactEngine>();
    return *slot;
}

bool isOfEntity(const store::ManagedObjectID& id, const QString& entityName) {
    for (const auto* entity = id.entity(); entity; entity = entity->superentity()) {
        if (entity->name() == entityName)
            return true;
    }
    return false;
}

void saveEngineContext(const store::ManagedObjectContextPtr& context) {
    if (!context->hasChanges())
        return;
    auto saved = context->save();
    if (!saved)
        StoreLog::logSaveFailure(saved.error());
}
} // namespace

std::shared_ptr<VIPContactEngine> VIPContactEngine::instance() {
    std::lock_guard lock(engineMutex());
    auto& slot = engineSlot();
    if (!slot) {
        slot.reset(new VIPContactEngine());
        slot->start();
    }
    return slot;
}

void VIPContactEngine::resetInstance() {
    std::shared_ptr<VIPContactEngine> engine;
    {
        std::lock_guard lock(engineMutex());
        engine = std::exchange(engineSlot(), nullptr);
    }
    if (engine)
        engine->waitForBlockOnQueue([] {});
}

VIPContactEngine::~VIPContactEngine() {
    saveObserver_ = fnd::ObserverToken();
}

void VIPContactEngine::start() {
    context_ = ManagedObjectContextUtils::createContextWithConcurrency(store::ConcurrencyType::PrivateQueue);
    waitForBlockOnQueue([this] { reloadVipContacts(); });
    std::weak_ptr<VIPContactEngine> weak = shared_from_this();
    saveObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
        [weak](const fnd::Notification& notification) {
            const auto engine = weak.lock();
            const auto changes = store::saveChanges(notification);
            if (engine && changes)
                engine->mergeChangesFromSave(*changes, notification);
        });
    addBlockToQueue([weak] {
        const auto engine = weak.lock();
        if (!engine)
            return;
        engine->reloadVipContacts();
        for (const auto& vip : engine->vipContacts_)
            engine->updateRelationshipSetForVipContact(vip);
        saveEngineContext(engine->context_);
    });
}

void VIPContactEngine::waitForBlockOnQueue(const fnd::Block& block) {
    if (context_)
        context_->performAndWait(block);
}

void VIPContactEngine::addBlockToQueue(fnd::Block block) {
    if (context_)
        context_->perform(std::move(block));
}

void VIPContactEngine::reloadVipContacts() {
    vipContacts_ = ManagedVIPContact::allVIPContactsInContext(context_).value_or(
        std::vector<std::shared_ptr<ManagedVIPContact>>{});
}

void VIPContactEngine::mergeChangesFromSave(const store::SaveChanges& changes,
                                            const fnd::Notification& notification) {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", "mergeChangesIntoManagedObjectContextFromSaveNotification");
    if (!context_ || notification.object == context_.get() ||
        changes.coordinator != context_->persistentStoreCoordinator().get())
        return;
    std::vector<store::ManagedObjectID> insertedVips;
    std::vector<store::ManagedObjectID> insertedMessages;
    std::vector<store::ManagedObjectID> conversations;
    bool vipDeleted = false;
    for (const auto& id : changes.inserted) {
        if (isOfEntity(id, ManagedVIPContact::entityName()))
            insertedVips.push_back(id);
        else if (isOfEntity(id, MessageItem::entityName()))
            insertedMessages.push_back(id);
        else if (isOfEntity(id, ManagedObjectConversation::entityName()))
            conversations.push_back(id);
    }
    for (const auto& id : changes.updated) {
        if (isOfEntity(id, ManagedObjectConversation::entityName()))
            conversations.push_back(id);
    }
    for (const auto& id : changes.deleted)
        vipDeleted = vipDeleted || isOfEntity(id, ManagedVIPContact::entityName());
    // Contacts whose e-mail addresses changed.
    QSet<store::ManagedObjectID> changedContacts;
    static const QStringList kEmailKeys = {u"email1Address"_s, u"email2Address"_s, u"email3Address"_s};
    for (auto it = changes.updatedKeys.cbegin(); it != changes.updatedKeys.cend(); ++it) {
        if (!isOfEntity(it.key(), ManagedObjectContact::entityName()))
            continue;
        for (const QString& key : it.value()) {
            if (kEmailKeys.contains(key)) {
                changedContacts.insert(it.key());
                break;
            }
        }
    }
    std::weak_ptr<VIPContactEngine> weak = shared_from_this();
    const auto copy = std::make_shared<store::SaveChanges>(changes);
    addBlockToQueue([weak, copy, insertedVips, insertedMessages, conversations, vipDeleted, changedContacts] {
        const auto engine = weak.lock();
        if (!engine)
            return;
        bool saveContext = false;
        engine->context_->mergeChanges(*copy);
        std::vector<std::shared_ptr<ManagedVIPContact>> touched;
        for (const auto& vip : engine->vipContacts_) {
            const auto contact = vip->isDeleted() ? nullptr : vip->contact();
            if (contact && changedContacts.contains(contact->objectID()))
                touched.push_back(vip);
        }
        for (const auto& vip : touched) {
            saveContext = true;
            engine->updateRelationshipSetForVipContact(vip);
        }
        if (!insertedVips.empty()) {
            saveContext = true;
            for (const auto& id : insertedVips) {
                if (auto vip =
                        std::dynamic_pointer_cast<ManagedVIPContact>(engine->context_->objectWithID(id)))
                    engine->updateRelationshipSetForVipContact(vip);
            }
        }
        if (!insertedVips.empty() || vipDeleted) {
            saveContext = true;
            engine->reloadVipContacts();
        }
        if (!insertedMessages.empty()) {
            saveContext = true;
            engine->updateVIPContactsForMessageObjectIDs(insertedMessages);
        }
        if (!conversations.empty()) {
            saveContext = true;
            engine->updateVIPContactsForConversationIDs(conversations);
        }
        TVN_LOG(TVNLOG_DETAIL, u"SaveContext Block Start saveContext = %@", saveContext ? u"YES"_s : u"NO"_s);
        if (saveContext)
            saveEngineContext(engine->context_);
        TVN_LOG(TVNLOG_DETAIL, u"SaveContext Block End");
    });
    TVN_LOG(TVNLOG_DETAIL, u"%s ENDS", "mergeChangesIntoManagedObjectContextFromSaveNotification");
}

void VIPContactEngine::updateRelationshipSetForVipContact(const std::shared_ptr<ManagedVIPContact>& vip) {
    if (!vip || vip->isDeleted())
        return;
    vip->setMessageItems({});
    vip->setConversations({});
    const auto contact = vip->contact();
    if (!contact)
        return;
    const auto account = contact->exchangeAccount();
    std::vector<std::shared_ptr<MessageEmailAddress>> rows;
    for (const QString& address :
         {contact->email1AddressEmail(), contact->email2AddressEmail(), contact->email3AddressEmail()}) {
        if (address.isEmpty() || !account)
            continue;
        if (auto found = MessageEmailAddress::messageEmailAddressWithAddress(address, account))
            rows.insert(rows.end(), found->begin(), found->end());
    }
    std::vector<std::shared_ptr<ManagedObjectConversation>> collected;
    QSet<const void*> seen;
    for (const auto& row : rows) {
        const auto message = row->inverseFrom();
        if (!message)
            continue;
        message->setVipContact(vip);
        if (const auto conversation = message->inverseConversation();
            conversation && !seen.contains(conversation.get())) {
            seen.insert(conversation.get());
            collected.push_back(conversation);
        }
    }
    for (const auto& conversation : collected)
        conversation->addVipContactsObject(vip);
}

std::shared_ptr<ManagedVIPContact>
VIPContactEngine::vipContactForEmailAddress(const QString& address,
                                            const std::shared_ptr<TKExchangeAccount>& account) const {
    if (address.isEmpty() || !account)
        return nullptr;
    const QString bracketed = u"<%1>"_s.arg(address);
    for (const auto& vip : vipContacts_) {
        if (vip->isDeleted() || vip->account() != account)
            continue;
        const auto contact = vip->contact();
        if (!contact)
            continue;
        for (const QString& stored :
             {contact->email1Address(), contact->email2Address(), contact->email3Address()}) {
            if (stored.contains(bracketed, Qt::CaseInsensitive))
                return vip;
        }
    }
    return nullptr;
}

void VIPContactEngine::updateVIPContactsForMessageObjectIDs(const std::vector<store::ManagedObjectID>& ids) {
    for (const auto& id : ids) {
        fnd::Error error;
        auto message = std::dynamic_pointer_cast<MessageItem>(context_->existingObjectWithID(id, &error));
        if (!message) {
            TVN_LOG(TVNLOG_ERROR,
                    u"existingObjectWithId for objectId=%@ failed with Error message=%@, error.domain=%@ and "
                    u"error.code=%ld",
                    id.uriRepresentation(), error.description(), error.domain(),
                    static_cast<long>(error.code()));
            continue;
        }
        const auto from = message->from();
        message->setVipContact(
            from ? vipContactForEmailAddress(from->emailAddress(), message->exchangeAccount()) : nullptr);
    }
}

void VIPContactEngine::updateVIPContactsForConversationIDs(const std::vector<store::ManagedObjectID>& ids) {
    for (const auto& id : ids) {
        auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(context_->objectWithID(id));
        if (!conversation)
            continue;
        std::vector<std::shared_ptr<ManagedVIPContact>> vips;
        QSet<const void*> seen;
        for (const auto& message : conversation->messages()) {
            if (const auto vip = message->vipContact(); vip && !seen.contains(vip.get())) {
                seen.insert(vip.get());
                vips.push_back(vip);
            }
        }
        conversation->setVipContacts(vips);
    }
}
