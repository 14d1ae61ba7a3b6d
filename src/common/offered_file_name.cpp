/*
 * Derives a name stem from a path: "a.tar.gz" gives "a.tar", ".profile" stays whole, and an
 * unusable name gives "image".
 */
#include "common/offered_file_name.hpp"

#include "common/utf8_text.hpp"

namespace tovanel {

std::string offered_file_stem(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return "image";
  const std::size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  if (!is_valid_utf8(stem)) return "image";
  return stem;
}

}  // namespace tovanel
