#pragma once
// Tells Result (and a std::expected) apart from other types in templates.
#include <expected>
#include <type_traits>

#include "common/result.hpp"

namespace tovanel {

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};
template <class T, class E>
struct IsExpected<Result<T, E>> : std::true_type {};

template <class T>
inline constexpr bool kIsExpected = IsExpected<std::remove_cvref_t<T>>::value;

}  // namespace tovanel
