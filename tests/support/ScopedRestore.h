#pragma once
// A process-wide value (a hook, a setting) that a test changes for the span of a scope: the value
// it held when the scope began is put back on every exit, a failed assertion's early return
// included.
#include <utility>

namespace testsupport {

template <class T> class ScopedRestore {
public:
    explicit ScopedRestore(T& place)
        : place_(place)
        , saved_(place) {}
    ~ScopedRestore() { place_ = std::move(saved_); }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

private:
    T& place_;
    T saved_;
};

} // namespace testsupport
