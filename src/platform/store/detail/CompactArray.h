// A growable array held by one pointer (store-internal).
//
// An object keeps several arrays (its values, its to-one keys, its relationship sets' states, its
// changes until the save), most of them empty; a std::vector costs three pointers each, this one
// pointer: its size and capacity sit in one block in front of the elements, and an empty array holds
// no block at all. Elements must be nothrow movable. No copies: each array belongs to one object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace store::detail {

template <typename T> class CompactArray {
    static_assert(std::is_nothrow_move_constructible_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));

public:
    CompactArray() = default;
    CompactArray(const CompactArray&) = delete;
    CompactArray& operator=(const CompactArray&) = delete;
    ~CompactArray() { clear(); }

    std::size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <typename... Args> T& emplace_back(Args&&... args) {
        const std::size_t n = size();
        if (n < capacity()) {
            T* at = ::new (static_cast<void*>(data() + n)) T(std::forward<Args>(args)...);
            ++block_->size;
            return *at;
        }
        // The new element first: it may be made from one of the elements being moved.
        Header* grown = allocate(n == 0 ? kFirstCapacity : n * 2);
        T* at = ::new (static_cast<void*>(elements(grown) + n)) T(std::forward<Args>(args)...);
        moveInto(grown);
        block_->size = static_cast<std::uint32_t>(n + 1);
        return *at;
    }

    // Default-made elements added up to `n` (the block holds exactly `n` when it grows), or the last
    // ones removed.
    void resize(std::size_t n) {
        if (n != size())
            changeSize(n);
    }

    // Room for `n` elements in all, taken at once (nothing changes when there is room already).
    void reserve(std::size_t n) {
        if (n > capacity())
            moveInto(allocate(n));
    }

    // Removes every element and gives the block back.
    void clear() {
        if (!block_)
            return;
        std::destroy(data(), data() + block_->size);
        ::operator delete(block_);
        block_ = nullptr;
    }

private:
    struct Header {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static constexpr std::size_t kFirstCapacity = 2;
    static constexpr std::size_t kOffset =
        (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T); // the elements' place in the block

    void changeSize(std::size_t n) {
        const std::size_t old = size();
        if (n < old) {
            if (n == 0) {
                clear();
                return;
            }
            std::destroy(data() + n, data() + old);
            block_->size = static_cast<std::uint32_t>(n);
            return;
        }
        if (n > capacity())
            moveInto(allocate(n));
        std::uninitialized_value_construct(data() + old, data() + n);
        block_->size = static_cast<std::uint32_t>(n);
    }

    static T* elements(Header* h) { return reinterpret_cast<T*>(reinterpret_cast<char*>(h) + kOffset); }
    T* data() const { return block_ ? elements(block_) : nullptr; }
    std::size_t capacity() const { return block_ ? block_->capacity : 0; }

    static Header* allocate(std::size_t capacity) {
        auto* h = static_cast<Header*>(::operator new(kOffset + capacity * sizeof(T)));
        h->size = 0;
        h->capacity = static_cast<std::uint32_t>(capacity);
        return h;
    }
    // Moves the elements into `grown` and makes it the array's block (its size is the old size).
    void moveInto(Header* grown) {
        const std::size_t n = size();
        if (block_) {
            std::uninitialized_move(data(), data() + n, elements(grown));
            std::destroy(data(), data() + n);
            ::operator delete(block_);
        }
        grown->size = static_cast<std::uint32_t>(n);
        block_ = grown;
    }

    Header* block_ = nullptr;
};

} // namespace store::detail
