// Object identifiers.
//
// Every object has an id. An object inserted and not yet saved has a temporary id, unique in the
// process; when the save commits, the object gets its permanent id (its row's key in its store),
// which stays the same for the life of the row and is never reused for another row.
//
// Ids are plain values that may be copied to and compared on any thread: they are what threads hand
// to each other ("fetch it again in your own context"). Two ids are equal when they name the same
// row of the same store (the exact entity does not matter: an id read from a relationship may name
// the parent entity of the row's entity) or are the same temporary id.
//
// The URI form round-trips through PersistentStoreCoordinator::managedObjectIDForURIRepresentation:
//   permanent  "x-vesquor-store://<store identifier>/<Entity>/p<key>"
//   temporary  "x-vesquor-store:///<Entity>/t<process nonce>-<number>" (valid in this process only)
#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <functional>

namespace store {

class EntityDescription;

inline constexpr auto kObjectIDURIScheme = u"x-vesquor-store";

class ManagedObjectID {
public:
    ManagedObjectID() = default;

    bool isValid() const { return entity_ != nullptr; }
    bool isTemporaryID() const { return key_ < 0; }
    const EntityDescription* entity() const { return entity_; }
    // The identifier of the store holding the row (empty for temporary ids).
    const QString& persistentStoreIdentifier() const { return storeIdentifier_; }
    // The row's key (permanent ids), a negative process-wide number (temporary ids).
    qint64 key() const { return key_; }

    QString uriRepresentation() const;

    bool operator==(const ManagedObjectID& other) const;
    bool operator!=(const ManagedObjectID& other) const { return !(*this == other); }

    // Store-internal construction.
    static ManagedObjectID make(const EntityDescription* entity, qint64 key, QString storeIdentifier) {
        ManagedObjectID id;
        id.entity_ = entity;
        id.key_ = key;
        id.storeIdentifier_ = std::move(storeIdentifier);
        return id;
    }

private:
    const EntityDescription* entity_ = nullptr;
    qint64 key_ = 0;
    QString storeIdentifier_;
};

size_t qHash(const ManagedObjectID& id, size_t seed = 0);

// The nonce that makes temporary URIs of this process unique.
const QString& temporaryIDNonce();
// A new temporary key (negative, never repeated in the process).
qint64 nextTemporaryKey();

} // namespace store

Q_DECLARE_METATYPE(store::ManagedObjectID)

template <> struct std::hash<store::ManagedObjectID> {
    size_t operator()(const store::ManagedObjectID& id) const noexcept { return store::qHash(id); }
};
