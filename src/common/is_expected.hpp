#pragma once
// Tells std::expected apart from other result types in templates.
#include <expected>
#include <type_traits>

namespace tovanel {

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

template <class T>
inline constexpr bool kIsExpected = IsExpected<std::remove_cvref_t<T>>::value;

}  // namespace tovanel
