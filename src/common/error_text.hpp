#pragma once
// The text of an error that says what went wrong and, when the system said
// anything, why: the desktop's and the decoders' errors. CommandError has its
// own text() (common/command_error.hpp), its page's form.
#include <concepts>
#include <optional>
#include <string>

namespace tovanel {

template <class E>
concept MessageAndCause = requires(const E& error) {
  { error.message } -> std::convertible_to<std::string>;
  { error.cause } -> std::convertible_to<std::optional<std::string>>;
};

// "message: cause", or the message alone.
template <MessageAndCause E>
std::string text(const E& error) {
  return error.cause ? error.message + ": " + *error.cause : error.message;
}

}  // namespace tovanel
