#pragma once
// Which photo of the pool each monitor shows at a rotation step: the first
// monitor walks the pool in selection order, every other one its own fixed
// shuffle, derived from the pool signature so that runs agree.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/wallpaper_playlist.hpp"
#include "model/event_payloads.hpp"

namespace tovanel {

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

// The cached playlist with the new cursor when signature, pool size and
// monitor count match, else a new one that replaces it. A broken lock gives
// a new playlist and leaves the cache alone. Hands out copies, so callers work
// on private data.
WallpaperPlaylist playlist_for_pool(PlaylistCache& cache, std::string_view signature,
                                    std::uint64_t pool_size,
                                    const std::vector<MonitorSummary>& monitors,
                                    std::uint64_t cursor);
// Stores the cursor in the cached playlist; an empty or broken cache stays as it is.
void set_playlist_cursor(PlaylistCache& cache, std::uint64_t cursor);

}  // namespace tovanel
