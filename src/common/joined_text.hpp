#pragma once
// Texts joined into one string, built by appending.
//
// GCC 12 at -O2/-O3 warns falsely (-Wstringop-overflow, then -Warray-bounds
// once that is off) on `"literal" + std::string(...)`: the prepending
// operator+ inlines into a copy whose length it cannot bound. Appending to a
// string sized once compiles to the same work without the warning, which a
// pragma cannot silence here as it fires inside the precompiled library header.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tovanel {

inline std::string joined_text(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace tovanel
