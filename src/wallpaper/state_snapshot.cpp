#include "wallpaper/state_snapshot.hpp"

#include <algorithm>
#include <string_view>

#include "common/local_path_text.hpp"

namespace tovanel {

BootstrapPayload read_state_snapshot(Poisonable<BootstrapPayload>& bootstrap) {
  auto state = bootstrap.lock();
  if (!state) return signed_out_bootstrap();
  return take_snapshot(**state);
}

namespace {

// The last component of a path, blanks and "." components aside; none for a
// path that ends in ".." or has no component at all.
std::optional<std::string_view> last_component(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last == "..") return std::nullopt;
  return last;
}

}  // namespace

std::string skipped_image_label(const PhotoItem& photo) {
  if (photo.local_original_path) {
    const std::string shown = local_path_display(*photo.local_original_path);
    if (const auto name = last_component(shown)) return std::string(*name);
  }
  return photo.photo_id;
}

void add_skipped_image(std::vector<std::string>& skipped, std::string label) {
  if (std::find(skipped.begin(), skipped.end(), label) == skipped.end()) {
    skipped.push_back(std::move(label));
  }
}

}  // namespace tovanel
