/*
 * Builds the order of pool indices that each monitor follows and picks the indices due at a
 * cursor. The orders depend only on the signature, the pool size and the monitors' logical
 * indices, so the same input gives the same orders. playlist_for_pool keeps the latest playlist in
 * a cache behind a lock and, on a match, changes just its cursor; select_cycle_photos then reads
 * one position across the orders.
 */
#include "wallpaper/rotation_playlist.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "common/sha256.hpp"

namespace tovanel {

namespace {

constexpr std::uint32_t kDefaultSeed = 0x9E3779B9u;

// An empty list counts as one monitor, so the primary order still yields a pick. Build and cache
// test must share this count, or a playlist built for an empty list would never match.
std::uint32_t counted_monitors(const std::vector<MonitorSummary>& monitors) {
  return monitors.empty() ? 1u : static_cast<std::uint32_t>(monitors.size());
}

}  // namespace

std::vector<std::uint64_t> seeded_shuffle(std::uint64_t count, std::uint32_t seed) {
  std::vector<std::uint64_t> order(count);
  for (std::uint64_t i = 0; i < count; ++i) order[i] = i;
  // Without this return a count of 0 would make count - 1 wrap round to a huge index.
  if (count < 2) return order;
  // The xor and shift steps keep a zero state at zero, which would make k 0 in each round, so a
  // zero seed is replaced.
  std::uint32_t x = seed == 0 ? kDefaultSeed : seed;
  for (std::uint64_t j = count - 1; j >= 1; --j) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // k lies in 0..j, so entry j may stay where it is; entries above j are already final.
    const std::uint64_t k = x % (j + 1);
    std::swap(order[j], order[k]);
  }
  return order;
}

std::uint32_t monitor_shuffle_seed(std::string_view signature, std::uint32_t logical_index) {
  std::string suffix = "|m";
  for (int shift = 0; shift < 32; shift += 8) {
    suffix.push_back(static_cast<char>((logical_index >> shift) & 0xFF));
  }
  // The first four bytes of the digest, high byte first.
  const Sha256Digest digest = sha256({signature, suffix});
  std::uint32_t seed = 0;
  for (std::size_t i = 0; i < 4; ++i) seed = (seed << 8) | digest[i];
  return seed;
}

std::string short_hash12(std::string_view text) {
  return sha256_hex(text).substr(0, 12);
}

WallpaperPlaylist build_wallpaper_playlist(std::string_view signature, std::uint64_t pool_size,
                                           const std::vector<MonitorSummary>& monitors,
                                           std::uint64_t cursor) {
  WallpaperPlaylist playlist;
  playlist.photo_pool_signature = std::string(signature);
  playlist.primary_order.resize(pool_size);
  for (std::uint64_t i = 0; i < pool_size; ++i) playlist.primary_order[i] = i;
  for (std::size_t m = 1; m < monitors.size(); ++m) {
    playlist.secondary_orders.push_back(
        seeded_shuffle(pool_size, monitor_shuffle_seed(signature, monitors[m].logical_index)));
  }
  playlist.monitor_count = counted_monitors(monitors);
  playlist.pool_size = pool_size;
  playlist.cursor = cursor;
  return playlist;
}

std::vector<std::uint64_t> select_cycle_photos(const WallpaperPlaylist& playlist) {
  std::vector<std::uint64_t> picks;
  if (playlist.pool_size == 0 || playlist.monitor_count == 0) return picks;
  const std::uint64_t pos = playlist.cursor % playlist.pool_size;
  const std::uint64_t first = playlist.primary_order.at(pos);
  picks.push_back(first);
  for (const auto& order : playlist.secondary_orders) {
    std::uint64_t pick = order.at(pos);
    // With pool size 3 and cursor 4, pos and first are both 1. A secondary order {2, 1, 0} would
    // show photo 1 again, so its next entry, 0, is taken. Secondary monitors are not compared with
    // each other.
    if (playlist.pool_size > 1 && pick == first) pick = order.at((pos + 1) % playlist.pool_size);
    picks.push_back(pick);
  }
  return picks;
}

WallpaperPlaylist playlist_for_pool(PlaylistCache& cache, std::string_view signature,
                                    std::uint64_t pool_size,
                                    const std::vector<MonitorSummary>& monitors,
                                    std::uint64_t cursor) {
  auto guard = cache.storage().lock();
  if (!guard) {
    WallpaperPlaylist fresh = build_wallpaper_playlist(signature, pool_size, monitors, cursor);
    fresh.rebuilt = true;
    return fresh;
  }
  std::optional<WallpaperPlaylist>& cached = **guard;
  if (cached && cached->photo_pool_signature == signature &&
      cached->monitor_count == counted_monitors(monitors) && cached->pool_size == pool_size) {
    cached->cursor = cursor;
    WallpaperPlaylist copy = *cached;
    copy.rebuilt = false;
    return copy;
  }
  cached = build_wallpaper_playlist(signature, pool_size, monitors, cursor);
  WallpaperPlaylist copy = *cached;
  copy.rebuilt = true;
  return copy;
}

void set_playlist_cursor(PlaylistCache& cache, std::uint64_t cursor) {
  auto guard = cache.storage().lock();
  if (!guard) return;
  std::optional<WallpaperPlaylist>& cached = **guard;
  if (cached) cached->cursor = cursor;
}

}  // namespace tovanel
