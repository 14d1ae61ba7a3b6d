#pragma once
// Passing a failure up as it is: `if (!page) return failure_of(page);`. The
// error is moved out, so `result` must not be read after.
#include <expected>
#include <utility>

namespace tovanel {

template <class Result>
auto failure_of(Result& result) {
  return std::unexpected(std::move(result.error()));
}

}  // namespace tovanel
