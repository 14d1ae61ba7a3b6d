#pragma once
// The result of a fallible operation: a std::expected that the compiler will
// not let a caller drop. libstdc++'s std::expected carries no [[nodiscard]],
// and an alias template cannot carry one, so this is a class over it that adds
// nothing else. A result that is truly not needed is dropped with (void) and a
// comment saying why.
//
// TRY(expr) is the value of a Result, or returns its failure from the function
// it stands in: `auto page = TRY(read_page(id));`. It is a statement
// expression, which GCC and Clang both take. A check that does more than pass
// the failure up is written out, so that it stands out.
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

namespace result_detail {
template <class T, class E>
constexpr T take_value(Result<T, E>&& result) {
  return std::move(*result);
}
template <class E>
constexpr void take_value(Result<void, E>&&) {}
}  // namespace result_detail

}  // namespace tovanel

#define TRY(...)                                                                              \
  ({                                                                                          \
    auto tovanel_try_result_ = (__VA_ARGS__);                                                 \
    if (!tovanel_try_result_) return std::unexpected(std::move(tovanel_try_result_.error())); \
    ::tovanel::result_detail::take_value(std::move(tovanel_try_result_));                     \
  })
