// A value that several threads share, every access under the one lock that comes with it.
//
// The usual shape is a struct of the fields that belong together:
//
//     struct Fields { QString hostName; quint64 hostPort = 0; };
//     fnd::Guarded<Fields> fields_;
//
//     QString hostName() const { return fields_.get(&Fields::hostName); }
//     void setHostName(const QString& name) { fields_.set(&Fields::hostName, name); }
//
//     auto fields = fields_.lock(); // several members read or written together
//     fields->hostName = name;
//     fields->hostPort = port;
//
// - get() copies the value, or one member of it; set() replaces it. The value replaced is destroyed
//   after the lock is released, so a destructor that calls back (a block's captures) cannot deadlock.
// - lock() returns an Access that holds the lock for as long as it lives; its lock() is the
//   std::unique_lock, for waiting on a std::condition_variable.
// - The lock is not recursive: while an Access lives, the same Guarded must not be used again on
//   that thread.
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

namespace fnd {

template <typename T> class Guarded {
public:
    // Exclusive use of the value while it lives.
    template <typename Value> class BasicAccess {
    public:
        Value* operator->() const { return value_; }
        Value& operator*() const { return *value_; }
        std::unique_lock<std::mutex>& lock() { return lock_; }

    private:
        friend class Guarded;
        BasicAccess(std::mutex& mutex, Value& value)
            : lock_(mutex)
            , value_(&value) {}

        std::unique_lock<std::mutex> lock_;
        Value* value_;
    };
    using Access = BasicAccess<T>;
    using ConstAccess = BasicAccess<const T>;

    Guarded() = default;
    explicit Guarded(T value)
        : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        {
            std::lock_guard lock(mutex_);
            std::swap(value_, value);
        }
        // `value` now holds the old value, destroyed here, unlocked.
    }

    // One member of the value (`Owner` is T; being a parameter, it keeps these from being formed
    // for a T that is no class).
    template <typename Member, typename Owner = T> Member get(Member Owner::*member) const {
        static_assert(std::is_same_v<Owner, T>, "a member of the guarded type");
        std::lock_guard lock(mutex_);
        return value_.*member;
    }

    template <typename Member, typename Value, typename Owner = T>
    void set(Member Owner::*member, Value&& value) {
        static_assert(std::is_same_v<Owner, T>, "a member of the guarded type");
        Member replaced(std::forward<Value>(value));
        {
            std::lock_guard lock(mutex_);
            std::swap(value_.*member, replaced);
        }
    }

    Access lock() { return Access(mutex_, value_); }
    ConstAccess lock() const { return ConstAccess(mutex_, value_); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace fnd
