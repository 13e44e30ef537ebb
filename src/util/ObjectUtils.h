// Type-safe casts: an object when it is an instance of the wanted class or of a subclass, else
// nothing (a null pointer).
//
// Objects are held by raw pointer or std::shared_ptr; the class test is dynamic_cast for polymorphic
// classes and the static type for others. A null object gives nothing.
#pragma once

#include <memory>
#include <type_traits>

namespace ObjectUtils {

namespace detail {

template <typename T> struct IsSharedPtr : std::false_type {};
template <typename T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// T, const when U is.
template <typename U, typename T> using WithConstOf = std::conditional_t<std::is_const_v<U>, const T, T>;

template <typename T, typename U>
constexpr bool kCastable = std::is_base_of_v<T, std::remove_cv_t<U>> || std::is_polymorphic_v<U>;

// Element types the collection helpers can test for a class: raw pointers and shared pointers.
template <typename P>
concept ObjectPointer = (std::is_pointer_v<P> && std::is_class_v<std::remove_pointer_t<P>>) ||
                        IsSharedPtr<std::remove_cv_t<P>>::value;

} // namespace detail

// `object` as a T when it is an instance of T or of a subclass; nullptr otherwise. A const object
// gives a const T.
template <typename T, typename U>
requires detail::kCastable<T, U> detail::WithConstOf<U, T>
*safeCast(U* object) {
    if constexpr (std::is_base_of_v<T, std::remove_cv_t<U>>)
        return object;
    else
        return dynamic_cast<detail::WithConstOf<U, T>*>(object);
}
template <typename T, typename U>
requires detail::kCastable<T, U> std::shared_ptr<detail::WithConstOf<U, T>>
safeCast(const std::shared_ptr<U>& object) {
    if constexpr (std::is_base_of_v<T, std::remove_cv_t<U>>)
        return object;
    else
        return std::dynamic_pointer_cast<detail::WithConstOf<U, T>>(object);
}

// The receiver when it is an instance of T or of a subclass; nullptr otherwise (the same test as
// safeCast, for code where the object comes first).
template <typename T, typename U>
requires detail::kCastable<T, U> detail::WithConstOf<U, T>
*safeKindOfClass(U* receiver) {
    return safeCast<T>(receiver);
}
template <typename T, typename U>
requires detail::kCastable<T, U> std::shared_ptr<detail::WithConstOf<U, T>>
safeKindOfClass(const std::shared_ptr<U>& receiver) {
    return safeCast<T>(receiver);
}

} // namespace ObjectUtils
