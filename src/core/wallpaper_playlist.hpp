#pragma once
// The rotation playlist and the one slot that keeps it between wallpaper
// changes. The program owns one slot for its whole run; it is never stored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/poisonable.hpp"

namespace tovanel {

struct WallpaperPlaylist {
  std::string photo_pool_signature;
  std::vector<std::uint64_t> primary_order;
  std::vector<std::vector<std::uint64_t>> secondary_orders;
  std::uint32_t monitor_count = 1;
  std::uint64_t pool_size = 0;
  std::uint64_t cursor = 0;
  bool rebuilt = false;
  friend bool operator==(const WallpaperPlaylist&, const WallpaperPlaylist&) = default;
};

// Empty at start; filled and replaced by the rotation code in wallpaper/.
class PlaylistCache {
 public:
  // The guarded slot itself.
  Poisonable<std::optional<WallpaperPlaylist>>& storage() { return cache_; }

 private:
  Poisonable<std::optional<WallpaperPlaylist>> cache_;
};

}  // namespace tovanel
