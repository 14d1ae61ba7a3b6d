#pragma once
// The result of a fallible operation: a std::expected that the compiler will
// not let a caller drop. libstdc++'s std::expected carries no [[nodiscard]],
// and an alias template cannot carry one, so this is a class over it that adds
// nothing else. A result that is truly not needed is dropped with (void) and a
// comment saying why.
#include <concepts>
#include <expected>
#include <type_traits>
#include <utility>

namespace tovanel {

namespace result_detail {
template <class T>
inline constexpr bool kIsUnexpected = false;
template <class E>
inline constexpr bool kIsUnexpected<std::unexpected<E>> = true;

// What a Result compares with as with its value: neither a result nor a failure.
template <class Value, class Expected>
concept PlainValue = !std::derived_from<Value, Expected> && !kIsUnexpected<Value>;
}  // namespace result_detail

template <class T, class E>
class [[nodiscard]] Result : public std::expected<T, E> {
  using Expected = std::expected<T, E>;

 public:
  using Expected::Expected;

  constexpr Result() = default;
  // A std::expected of the same types (from code that spells it) converts as
  // a Result would.
  constexpr Result(const Expected& other) : Expected(other) {}
  constexpr Result(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<Expected>)
      : Expected(std::move(other)) {}

  // std::expected's own operator== would take a Result on either side for the
  // value (and recurse). These match a Result exactly, so they win; templates,
  // so that neither side of a comparison converts to a Result.
  template <class Left, class Right>
  requires std::same_as<Left, Result> && std::same_as<Right, Result>
  friend constexpr bool operator==(const Left& a, const Right& b) {
    return static_cast<const Expected&>(a) == static_cast<const Expected&>(b);
  }
  template <class Left, class G>
  requires std::same_as<Left, Result>
  friend constexpr bool operator==(const Left& a, const std::unexpected<G>& failure) {
    return static_cast<const Expected&>(a) == failure;
  }
  template <class Left, class Value>
  requires std::same_as<Left, Result> && result_detail::PlainValue<Value, Expected>
  friend constexpr bool operator==(const Left& a, const Value& value) {
    return static_cast<const Expected&>(a) == value;
  }
};

}  // namespace tovanel
