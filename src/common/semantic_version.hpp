#pragma once
// Versions of the form major.minor.patch, compared part by part.
#include <compare>
#include <expected>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

// Three decimal numbers without leading zeros, joined by dots, nothing else.
Result<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace tovanel
