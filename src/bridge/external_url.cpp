/*
 * Accepts an address only when its lowercased scheme is on a short list and the rest has the shape
 * that scheme needs.
 */
#include "bridge/external_url.hpp"

#include <array>
#include <cctype>
#include <string>

namespace tovanel {

bool is_allowed_external_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return false;
    scheme.push_back(static_cast<char>(std::tolower(byte)));
  }
  // The colon test above ruled out an empty scheme, so scheme[0] exists.
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  // Scans the whole address, so a newline after the scheme is refused too.
  for (const unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  const auto rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") return rest.starts_with("//") && rest.size() > 2;
  if (scheme == "mailto" || scheme == "tel") return !rest.empty();
  return false;
}

}  // namespace tovanel
