#pragma once
// Passing a failure up as it is: `if (!page) return failure_of(page);`. The
// error is moved out, so `result` must not be read after.
#include <expected>
#include <utility>

#include "common/command_error.hpp"

namespace tovanel {

template <class Failed>
auto failure_of(Failed& result) {
  return std::unexpected(std::move(result.error()));
}

// A lower layer's text passed up as a command's plain failure, which the page
// shows as it comes.
template <class Failed>
std::unexpected<CommandError> plain_failure_of(Failed& result) {
  return std::unexpected(CommandError::plain(std::move(result.error())));
}

}  // namespace tovanel
