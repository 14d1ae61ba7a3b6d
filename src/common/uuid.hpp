#pragma once
// Random identifiers: RFC 4122 version 4 UUIDs from the operating system's generator.
#include <expected>
#include <string>

#include "common/result.hpp"

namespace tovanel {

// 36 characters, lower-case hex in groups of 8-4-4-4-12. Fails only when the
// system generator does.
Result<std::string, std::string> random_uuid_v4();

}  // namespace tovanel
