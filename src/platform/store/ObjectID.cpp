/*
 * Compares, hashes and prints object ids, and hands out the process-wide counter and nonce that
 * keep temporary ids apart.
 */
#include "platform/store/ObjectID.h"

#include "platform/foundation/Codec.h"
#include "platform/store/Model.h"

#include <atomic>

namespace store {

bool ManagedObjectID::operator==(const ManagedObjectID& other) const {
    if (key_ != other.key_)
        return false;
    // Ids without an entity equal only each other; returning here keeps null away from
    // rootEntity().
    if (!entity_ || !other.entity_)
        return entity_ == other.entity_;
    return &entity_->rootEntity() == &other.entity_->rootEntity() &&
           storeIdentifier_ == other.storeIdentifier_;
}

size_t qHash(const ManagedObjectID& id, size_t seed) {
    // Equal ids may name different entities of one family, so the root is hashed; the same key in
    // two stores merely collides.
    const void* root = id.entity() ? static_cast<const void*>(&id.entity()->rootEntity()) : nullptr;
    return qHashMulti(seed, root, id.key());
}

const QString& temporaryIDNonce() {
    static const QString nonce = fnd::createUuidString().left(8);
    return nonce;
}

qint64 nextTemporaryKey() {
    static std::atomic<qint64> counter{0};
    // Yields -1, -2 and so on, skipping 0, which isTemporaryID() would not accept.
    return -(++counter);
}

QString ManagedObjectID::uriRepresentation() const {
    if (!entity_)
        return {};
    const QString scheme = QString::fromUtf16(kObjectIDURIScheme);
    // Key -5 prints as 5; parsing the URI negates it again.
    if (isTemporaryID())
        return QStringLiteral("%1:///%2/t%3-%4").arg(scheme, entity_->name(), temporaryIDNonce()).arg(-key_);
    return QStringLiteral("%1://%2/%3/p%4").arg(scheme, storeIdentifier_, entity_->name()).arg(key_);
}

} // namespace store
