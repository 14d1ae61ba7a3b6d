#pragma once
// Which photo of the pool each monitor shows at a rotation step: the first
// monitor walks the pool in selection order, every other one its own fixed
// shuffle, derived from the pool signature so that runs agree.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/poisonable.hpp"
#include "model/event_payloads.hpp"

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

std::vector<std::uint64_t> seeded_shuffle(std::uint64_t count, std::uint32_t seed);
std::uint32_t monitor_shuffle_seed(std::string_view signature, std::uint32_t logical_index);
// The first 12 lower-case hex digits of the text's SHA-256.
std::string short_hash12(std::string_view text);

WallpaperPlaylist build_wallpaper_playlist(std::string_view signature, std::uint64_t pool_size,
                                           const std::vector<MonitorSummary>& monitors,
                                           std::uint64_t cursor);

// One pool index per monitor, the first monitor's first.
std::vector<std::uint64_t> select_cycle_photos(const WallpaperPlaylist& playlist);

template <class Pool>
std::vector<std::string> cycle_photo_ids(const std::vector<std::uint64_t>& indices,
                                         const Pool& pool) {
  std::vector<std::string> ids;
  ids.reserve(indices.size());
  for (const std::uint64_t index : indices) ids.push_back(pool.at(index).photo_id);
  return ids;
}

// The playlist kept between rotation steps; one per process, never on disk.
// Hands out copies, so callers work on private data.
class PlaylistCache {
 public:
  // The cached playlist with the new cursor when signature, pool size and
  // monitor count match, else a new one that replaces it. A broken lock gives
  // a new playlist and leaves the cache alone.
  WallpaperPlaylist playlist_for_pool(std::string_view signature, std::uint64_t pool_size,
                                      const std::vector<MonitorSummary>& monitors,
                                      std::uint64_t cursor);
  void set_playlist_cursor(std::uint64_t cursor);

  // The guarded slot itself, for tests that break its lock.
  Poisonable<std::optional<WallpaperPlaylist>>& storage() { return cache_; }

 private:
  Poisonable<std::optional<WallpaperPlaylist>> cache_;
};

}  // namespace tovanel
