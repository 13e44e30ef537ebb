// The identity map of a context: one object per row key, held weakly (store-internal).
//
// The entries sit in one array in the order they were registered (an entry removed leaves a hole,
// its key null, until the array is packed); a table of places finds them: per place an entry's
// number and 32 bits of its key's hash, with linear probing and backward-shift deletion. Registering
// an object allocates nothing (the arrays double now and then); a look-up reads the small places
// (eight bytes each) and, where the hash matches, the entry. The entries of a fetch's rows follow
// one another as the rows' objects do, so that a visit of all of them (the context's reset, the
// purge of released objects) reaches the objects' blocks in the order they were made, not at
// random.
#pragma once

#include "platform/store/ManagedObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace store::detail {

class ObjectRegistry {
public:
    struct Entry {
        ObjectKey key;
        std::weak_ptr<ManagedObject> object;
    };

    // Visits the registered entries in the order they were made; the registry must not change while
    // one is held.
    template <typename E> class Iterator {
    public:
        Iterator(E* at, E* end)
            : at_(at)
            , end_(end) {
            skipEmpty();
        }
        E& operator*() const { return *at_; }
        E* operator->() const { return at_; }
        Iterator& operator++() {
            ++at_;
            skipEmpty();
            return *this;
        }
        bool operator==(const Iterator& o) const { return at_ == o.at_; }
        bool operator!=(const Iterator& o) const { return at_ != o.at_; }

    private:
        void skipEmpty() {
            while (at_ != end_ && at_->key.isNull())
                ++at_;
        }
        E* at_;
        E* end_;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The live object registered under `key`, or null.
    ManagedObjectPtr lock(const ObjectKey& key) const {
        const Entry* e = findEntry(key);
        return e ? e->object.lock() : nullptr;
    }
    // The slot of `key`, or null; valid until the registry changes.
    std::weak_ptr<ManagedObject>* find(const ObjectKey& key) {
        Entry* e = const_cast<Entry*>(findEntry(key));
        return e ? &e->object : nullptr;
    }

    // Registers `object` under `key`, in place of what was there.
    void assign(const ObjectKey& key, const ManagedObjectPtr& object) { slotFor(key) = object; }

    // The slot of `key`, made (holding no object) when the key was not registered: one look-up for
    // a caller that registers an object unless a live one is there. Valid until the registry changes.
    std::weak_ptr<ManagedObject>& slotFor(const ObjectKey& key) {
        if ((size_ + 1) * 4 > places_.size() * 3)
            rehash(places_.empty() ? kMinimumPlaces : places_.size() * 2);
        const std::uint32_t hash = hashOf(key);
        std::size_t i = hash & mask_;
        for (; places_[i].entry != kNoEntry; i = (i + 1) & mask_) {
            Entry& e = entries_[places_[i].entry];
            if (places_[i].hash == hash && e.key == key)
                return e.object;
        }
        places_[i] = Place{static_cast<std::uint32_t>(entries_.size()), hash};
        ++size_;
        return entries_.emplace_back(Entry{key, {}}).object;
    }

    // Removes `key`; false when it was not registered.
    bool erase(const ObjectKey& key) {
        const std::size_t found = findPlace(key);
        if (found == kNotFound)
            return false;
        Entry& e = entries_[places_[found].entry];
        e.key = ObjectKey{};
        e.object.reset();
        --size_;
        ++holes_;
        removePlace(found);
        if (holes_ > kMinimumPlaces && holes_ * 2 > entries_.size())
            rehash(places_.size()); // packs the entries
        return true;
    }

    // Registers `object` under `to` in the entry of `from` (its place in the order kept; a save's
    // new objects take their permanent keys so, without a hole and a new entry each).
    void rekey(const ObjectKey& from, const ObjectKey& to, const ManagedObjectPtr& object) {
        if (from == to) {
            assign(to, object);
            return;
        }
        erase(to);
        const std::size_t found = findPlace(from);
        if (found == kNotFound) {
            assign(to, object);
            return;
        }
        const std::uint32_t entry = places_[found].entry;
        removePlace(found);
        entries_[entry] = Entry{to, object};
        const std::uint32_t hash = hashOf(to);
        std::size_t i = hash & mask_;
        while (places_[i].entry != kNoEntry)
            i = (i + 1) & mask_;
        places_[i] = Place{entry, hash};
    }

    // Drops the entries whose objects are gone.
    void removeExpired() {
        for (Entry& e : entries_) {
            if (!e.key.isNull() && e.object.expired()) {
                e.key = ObjectKey{};
                e.object.reset();
                --size_;
                ++holes_;
            }
        }
        rehash(places_.size());
    }

    void clear() {
        entries_.clear();
        entries_.shrink_to_fit();
        places_.clear();
        places_.shrink_to_fit();
        mask_ = 0;
        size_ = 0;
        holes_ = 0;
    }

    Iterator<Entry> begin() { return {entries_.data(), entries_.data() + entries_.size()}; }
    Iterator<Entry> end() { return {entries_.data() + entries_.size(), entries_.data() + entries_.size()}; }
    Iterator<const Entry> begin() const { return {entries_.data(), entries_.data() + entries_.size()}; }
    Iterator<const Entry> end() const {
        return {entries_.data() + entries_.size(), entries_.data() + entries_.size()};
    }

private:
    // An entry's number in entries_ and the low 32 bits of its key's hash (its home, and a first
    // comparison that spares reading the entry).
    struct Place {
        std::uint32_t entry;
        std::uint32_t hash;
    };
    static constexpr std::uint32_t kNoEntry = UINT32_MAX;
    static constexpr std::size_t kNotFound = SIZE_MAX;
    static constexpr std::size_t kMinimumPlaces = 64;

    static std::uint32_t hashOf(const ObjectKey& key) {
        return static_cast<std::uint32_t>(ObjectKeyHash{}(key));
    }

    std::size_t findPlace(const ObjectKey& key) const {
        if (size_ == 0)
            return kNotFound;
        const std::uint32_t hash = hashOf(key);
        for (std::size_t i = hash & mask_; places_[i].entry != kNoEntry; i = (i + 1) & mask_) {
            if (places_[i].hash == hash && entries_[places_[i].entry].key == key)
                return i;
        }
        return kNotFound;
    }

    // Empties the place `at`, moving back the places after it that may not stay behind the hole, so
    // that every entry stays reachable from its home place without tombstones.
    void removePlace(std::size_t at) {
        std::size_t hole = at;
        for (std::size_t j = (hole + 1) & mask_; places_[j].entry != kNoEntry; j = (j + 1) & mask_) {
            const std::size_t h = places_[j].hash & mask_;
            const bool staysBehindHole = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (staysBehindHole)
                continue;
            places_[hole] = places_[j];
            hole = j;
        }
        places_[hole].entry = kNoEntry;
    }

    const Entry* findEntry(const ObjectKey& key) const {
        const std::size_t i = findPlace(key);
        return i == kNotFound ? nullptr : &entries_[places_[i].entry];
    }

    // Packs the entries (in their order, holes left out) and places them in a table of `placeCount`.
    void rehash(std::size_t placeCount) {
        if (holes_ > 0) {
            std::size_t kept = 0;
            for (std::size_t n = 0; n < entries_.size(); ++n) {
                if (entries_[n].key.isNull())
                    continue;
                if (kept != n)
                    entries_[kept] = std::move(entries_[n]);
                ++kept;
            }
            entries_.resize(kept);
            holes_ = 0;
        }
        places_.assign(placeCount, Place{kNoEntry, 0});
        mask_ = placeCount - 1;
        for (std::size_t n = 0; n < entries_.size(); ++n) {
            const std::uint32_t hash = hashOf(entries_[n].key);
            std::size_t i = hash & mask_;
            while (places_[i].entry != kNoEntry)
                i = (i + 1) & mask_;
            places_[i] = Place{static_cast<std::uint32_t>(n), hash};
        }
    }

    std::vector<Entry> entries_; // in the order of registration; removed ones are holes (null key)
    std::vector<Place> places_;  // a power of two in size, at most three quarters full
    std::size_t mask_ = 0;
    std::size_t size_ = 0;  // registered entries
    std::size_t holes_ = 0; // removed entries not packed yet
};

} // namespace store::detail
