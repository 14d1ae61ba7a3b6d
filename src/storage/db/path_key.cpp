/*
 * Cuts every trailing slash from the comparison form, so "/pics//" and "/pics" share one key.
 */
#include "storage/db/path_key.hpp"

#include "storage/db/wallpaper_records.hpp"

namespace tovanel {

std::string normalize_path_key(std::string_view path) {
  std::string key = normalize_path_for_compare(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace tovanel
