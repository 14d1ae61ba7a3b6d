// Shuffles, seeds, the per-monitor selection and the playlist cache.
#include "wallpaper/rotation_playlist.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

using Order = std::vector<std::uint64_t>;

// Logical indexes start at 1 and match the number in the device path, so the second monitor has
// index 2. A count of 0 gives an empty list. The shuffle of a secondary monitor depends on this
// index, so renumbering here would change the orders expected below.
std::vector<MonitorSummary> monitors(std::uint32_t count) {
  std::vector<MonitorSummary> list;
  for (std::uint32_t i = 1; i <= count; ++i) {
    MonitorSummary& m = list.emplace_back();
    m.device_path = "xrandr:M" + std::to_string(i);
    m.logical_index = i;
    m.width = 1920;
    m.height = 1080;
  }
  return list;
}

TEST(RotationPlaylist, SeededShufflesAndMonitorSeeds) {
  // The expected orders are literal values, so a change in the generator, in how the seed is used
  // or in the order of the swaps shows up here.
  EXPECT_EQ(seeded_shuffle(5, 0), (Order{0, 1, 4, 2, 3}));
  EXPECT_EQ(seeded_shuffle(8, 0), (Order{6, 5, 0, 3, 7, 2, 4, 1}));
  EXPECT_EQ(seeded_shuffle(0, 7), Order{});
  EXPECT_EQ(seeded_shuffle(1, 7), Order{0});
  // These two orders come back in the next test as the secondary orders of monitors 2 and 3 under
  // the signature "abc", which ties the playlist to this seed function.
  EXPECT_EQ(seeded_shuffle(5, monitor_shuffle_seed("abc", 2)), (Order{1, 3, 4, 0, 2}));
  EXPECT_EQ(seeded_shuffle(5, monitor_shuffle_seed("abc", 3)), (Order{2, 1, 0, 4, 3}));
  EXPECT_EQ(short_hash12("xrandr:LEFT"), short_hash12("xrandr:LEFT"));
  // SHA-256 of "abc".
  EXPECT_EQ(short_hash12("abc"), "ba7816bf8f01");
}

TEST(RotationPlaylist, SelectionPerMonitor) {
  // Two photos on two monitors: the second never repeats the first's photo.
  for (std::uint64_t cursor = 0; cursor < 6; ++cursor) {
    // The cursor runs past the pool: with two photos, 0 to 5 visits each position three times.
    const auto picks = select_cycle_photos(build_wallpaper_playlist("sig", 2, monitors(2), cursor));
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0], cursor % 2);
    EXPECT_NE(picks[1], picks[0]) << cursor;
  }
  // One photo: everyone shows it.
  EXPECT_EQ(select_cycle_photos(build_wallpaper_playlist("sig", 1, monitors(3), 4)),
            (Order{0, 0, 0}));
  // A cursor of 7 on five photos is position 2.
  const WallpaperPlaylist five = build_wallpaper_playlist("abc", 5, monitors(3), 7);
  // The first monitor walks the pool unshuffled, so its pick is simply the cursor modulo the pool
  // size, 7 % 5 = 2.
  EXPECT_EQ(five.primary_order, (Order{0, 1, 2, 3, 4}));
  // There is one shuffled order fewer than there are monitors, because the first uses the primary
  // order.
  ASSERT_EQ(five.secondary_orders.size(), 2u);
  EXPECT_EQ(five.secondary_orders[0], (Order{1, 3, 4, 0, 2}));
  EXPECT_EQ(five.secondary_orders[1], (Order{2, 1, 0, 4, 3}));
  // Position 2: s1[2] = 4, s2[2] = 0.
  EXPECT_EQ(select_cycle_photos(five), (Order{2, 4, 0}));
  // Empty pool, no monitors.
  EXPECT_TRUE(select_cycle_photos(build_wallpaper_playlist("sig", 0, monitors(2), 0)).empty());
  // An empty monitor list is counted as one monitor, so a single pick comes from the primary
  // order: 1 % 3 = 1.
  const WallpaperPlaylist none = build_wallpaper_playlist("sig", 3, {}, 1);
  EXPECT_EQ(none.monitor_count, 1u);
  EXPECT_EQ(select_cycle_photos(none), Order{1});

  // The lookup takes pool entries of any type with a photo_id, here one that has nothing else.
  struct Entry {
    std::string photo_id;
  };
  const std::vector<Entry> pool = {{"a"}, {"b"}, {"c"}};
  // Picks are positions in the pool, and a position that occurs twice gives its id twice.
  EXPECT_EQ(cycle_photo_ids({2, 0, 2}, pool), (std::vector<std::string>{"c", "a", "c"}));
}

TEST(RotationPlaylist, CacheReusesUntilPoolOrMonitorCountChanges) {
  PlaylistCache cache;
  const WallpaperPlaylist first = playlist_for_pool(cache, "sig", 4, monitors(2), 0);
  EXPECT_TRUE(first.rebuilt);
  // Only the cursor differs, so the cached orders are reused and the returned playlist carries the
  // new position.
  const WallpaperPlaylist again = playlist_for_pool(cache, "sig", 4, monitors(2), 3);
  EXPECT_FALSE(again.rebuilt);
  EXPECT_EQ(again.cursor, 3u);
  EXPECT_EQ(again.secondary_orders, first.secondary_orders);

  set_playlist_cursor(cache, 9);
  auto moved = monitors(2);
  moved[1].logical_index = 5;  // same count, other layout: kept
  const WallpaperPlaylist kept = playlist_for_pool(cache, "sig", 4, moved, 9);
  EXPECT_FALSE(kept.rebuilt);
  {
    // The inner scope gives the lock back before the calls below need the same cache. Behind the
    // guard is an optional playlist, hence the two dereferences before the arrow.
    auto guard = cache.storage().lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ((**guard)->cursor, 9u);
  }
  // Each of these three calls changes one thing against the playlist left by the call before:
  // monitors 2 to 3, pool size 4 to 5, then the signature. A rebuild can therefore be put down to
  // that one change.
  EXPECT_TRUE(playlist_for_pool(cache, "sig", 4, monitors(3), 0).rebuilt);
  EXPECT_TRUE(playlist_for_pool(cache, "sig", 5, monitors(3), 0).rebuilt);
  EXPECT_TRUE(playlist_for_pool(cache, "other", 5, monitors(3), 0).rebuilt);

  PlaylistCache empty;
  // Moving the cursor of a cache that holds nothing must not create a playlist.
  set_playlist_cursor(empty, 4);
  auto guard = empty.storage().lock();
  ASSERT_TRUE(guard);
  EXPECT_FALSE((**guard).has_value());
}

TEST(RotationPlaylist, ABrokenLockRebuildsAndLeavesTheCacheAlone) {
  PlaylistCache cache;
  (void)playlist_for_pool(cache, "sig", 4, monitors(2), 1);
  try {
    // The guard is destroyed while the exception unwinds, and that is what marks the lock as
    // poisoned.
    auto guard = cache.storage().lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(cache.storage().is_poisoned());
  const WallpaperPlaylist fresh = playlist_for_pool(cache, "sig", 4, monitors(2), 2);
  // Signature, pool size and monitor count equal those of the first call, so only the broken lock
  // explains the rebuild.
  EXPECT_TRUE(fresh.rebuilt);
  EXPECT_EQ(fresh.cursor, 2u);
  EXPECT_EQ(select_cycle_photos(fresh).size(), 2u);
  set_playlist_cursor(cache, 3);  // no effect, no crash
}

// The program's one cache is reached through the application handle, so a
// rotation step finds what the step before it left there.
TEST(RotationPlaylist, TheApplicationHandleHoldsTheOneCache) {
  testing::TestApp app;
  EXPECT_TRUE(playlist_for_pool(app.context.playlist, "sig", 3, monitors(2), 0).rebuilt);
  set_playlist_cursor(app.context.playlist, 2);
  // The playlist was stored through the context and is read here through the app's own member, so
  // both must name the same object.
  auto guard = app.playlist.storage().lock();
  ASSERT_TRUE(guard);
  ASSERT_TRUE((**guard).has_value());
  EXPECT_EQ((**guard)->cursor, 2u);
  EXPECT_EQ((**guard)->pool_size, 3u);
}

}  // namespace
}  // namespace tovanel
