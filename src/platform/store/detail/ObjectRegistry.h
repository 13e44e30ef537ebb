// The identity map of a context: one object per row key, held weakly (store-internal).
//
// One flat array with linear probing and backward-shift deletion: registering an object allocates
// nothing (the array doubles now and then), a look-up reads neighbouring slots, and a slot is empty
// when its key has no root entity (a registered key always has one).
#pragma once

#include "platform/store/ManagedObject.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace store::detail {

class ObjectRegistry {
public:
    struct Entry {
        ObjectKey key;
        std::weak_ptr<ManagedObject> object;
    };

    // Visits the occupied slots; the registry must not change while one is held.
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
        if ((size_ + 1) * 4 > slots_.size() * 3)
            rehash(slots_.empty() ? kMinimumSlots : slots_.size() * 2);
        std::size_t i = home(key);
        while (!slots_[i].key.isNull()) {
            if (slots_[i].key == key)
                return slots_[i].object;
            i = (i + 1) & mask_;
        }
        slots_[i].key = key;
        ++size_;
        return slots_[i].object;
    }

    // Removes `key`; false when it was not registered.
    bool erase(const ObjectKey& key) {
        const Entry* found = findEntry(key);
        if (!found)
            return false;
        std::size_t hole = static_cast<std::size_t>(found - slots_.data());
        // Moves back the entries after the hole that may not stay behind it, so that every entry stays
        // reachable from its home slot without tombstones.
        for (std::size_t j = (hole + 1) & mask_; !slots_[j].key.isNull(); j = (j + 1) & mask_) {
            const std::size_t h = home(slots_[j].key);
            const bool staysBehindHole = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (staysBehindHole)
                continue;
            slots_[hole] = std::move(slots_[j]);
            hole = j;
        }
        slots_[hole].key = ObjectKey{};
        slots_[hole].object.reset();
        --size_;
        return true;
    }

    // Drops the entries whose objects are gone.
    void removeExpired() {
        std::vector<Entry> old;
        old.swap(slots_);
        slots_.resize(old.size());
        size_ = 0;
        for (Entry& e : old) {
            if (!e.key.isNull() && !e.object.expired())
                place(std::move(e));
        }
    }

    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        mask_ = 0;
        size_ = 0;
    }

    Iterator<Entry> begin() { return {slots_.data(), slots_.data() + slots_.size()}; }
    Iterator<Entry> end() { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }
    Iterator<const Entry> begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    Iterator<const Entry> end() const {
        return {slots_.data() + slots_.size(), slots_.data() + slots_.size()};
    }

private:
    static constexpr std::size_t kMinimumSlots = 64;

    std::size_t home(const ObjectKey& key) const { return ObjectKeyHash{}(key)&mask_; }

    const Entry* findEntry(const ObjectKey& key) const {
        if (size_ == 0)
            return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            const Entry& e = slots_[i];
            if (e.key == key)
                return &e;
            if (e.key.isNull())
                return nullptr;
        }
    }

    // Puts an entry whose key is not registered into its first free slot (room is known to be there).
    void place(Entry&& entry) {
        std::size_t i = home(entry.key);
        while (!slots_[i].key.isNull())
            i = (i + 1) & mask_;
        slots_[i] = std::move(entry);
        ++size_;
    }

    void rehash(std::size_t slotCount) {
        std::vector<Entry> old;
        old.swap(slots_);
        slots_.resize(slotCount);
        mask_ = slotCount - 1;
        size_ = 0;
        for (Entry& e : old) {
            if (!e.key.isNull())
                place(std::move(e));
        }
    }

    std::vector<Entry> slots_; // a power of two in size, at most three quarters full
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

} // namespace store::detail
