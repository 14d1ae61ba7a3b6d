/*
 * Builds the text keys that tell whether a run's groups, photos or monitors differ from those of
 * an earlier run. Equal input gives equal text; only the group key ignores order and repeats,
 * while the other two change when their list is reordered.
 */
#include "wallpaper/wallpaper_signatures.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/sha256.hpp"
#include "common/unicode_space.hpp"

namespace tovanel {

namespace {}  // namespace

std::string group_selection_key(const std::vector<std::string>& enabled_group_ids) {
  std::vector<std::string> ids;
  for (const auto& id : enabled_group_ids) {
    const std::string_view trimmed = trim_unicode_space(id);
    if (!trimmed.empty()) ids.emplace_back(trimmed);
  }
  // Sorting must come first, as unique drops only neighbouring repeats: " b", "a", "b" and "" give
  // "a|b".
  std::ranges::sort(ids);
  const auto repeated = std::ranges::unique(ids);
  ids.erase(repeated.begin(), repeated.end());
  return fmt::to_string(fmt::join(ids, "|"));
}

std::string pool_signature_lines(const std::vector<PhotoItem>& candidates) {
  std::string lines;
  for (const auto& photo : candidates) {
    lines += fmt::format("{}:{}:{}\n", photo.photo_id, photo.uploaded_at.value_or(""),
                         photo.local_original_path.value_or(""));
  }
  return lines;
}

std::string photo_pool_signature(const std::vector<PhotoItem>& candidates) {
  // Changing this prefix changes every pool signature, so stored rotations no longer match and
  // start again at 0.
  return sha256_hex("preserve-blur-v4\n" + pool_signature_lines(candidates));
}

std::vector<std::string> monitor_signature_parts(const std::vector<MonitorSummary>& monitors) {
  std::vector<std::string> parts;
  parts.reserve(monitors.size());
  for (const auto& m : monitors) {
    // The display name is left out, so renaming a monitor keeps its signature.
    parts.push_back(fmt::format("{}:{}:{}:{}:{}:{}", m.device_path, m.logical_index, m.left, m.top,
                                m.width, m.height));
  }
  return parts;
}

std::string monitor_signature(const std::vector<MonitorSummary>& monitors) {
  return fmt::to_string(fmt::join(monitor_signature_parts(monitors), "|"));
}

}  // namespace tovanel
