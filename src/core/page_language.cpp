/*
 * Compares the language exactly with a fixed list: "ko" gives "&lang=ko", while "KO" or "ko-KR"
 * gives an empty string.
 */
#include "core/page_language.hpp"

#include <algorithm>
#include <array>

namespace tovanel {

std::string page_language_query(std::string_view language) {
  static constexpr std::array<std::string_view, 4> kPageLanguages = {"ko", "en", "ja", "zh"};
  if (std::find(kPageLanguages.begin(), kPageLanguages.end(), language) == kPageLanguages.end()) {
    return {};
  }
  return "&lang=" + std::string(language);
}

}  // namespace tovanel
