// The timed tick over seeded render rows and files and a desktop in memory.
#include "wallpaper/auto_wallpaper_tick.hpp"
#include "common/result.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "wallpaper/wallpaper_job.hpp"
#include "wallpaper/wallpaper_job_fixture.hpp"
#include "wallpaper/wallpaper_signatures.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::WallpaperJobFixture;

// The two monitors have the same size and stand side by side: kRight begins at x 320, where the
// width of kLeft ends.
const NativeMonitor kLeft{"xrandr:A", 0, 0, 320, 180};
const NativeMonitor kRight{"xrandr:B", 320, 0, 320, 180};
// The seeded renders and the seeded rotation position both carry this pool signature, so that the
// two belong to the same pool.
constexpr const char* kPool = "pool-signature";

// Drives auto_wallpaper_tick against the fixture's in-memory desktop, database and log. There are
// two ways to prepare a tick: seed_renders writes rows and dummy files by hand, for tests that
// compare paths, while set_and_tick has the real job make pictures, for tests that decode them.
class TickTest : public ::testing::Test {
 protected:
  // Renders of `photos` for every listed monitor, in this cycle order.
  void seed_renders(const std::vector<NativeMonitor>& monitors,
                    const std::vector<std::string>& photos) {
    std::vector<RenderedImageRow> rows;
    std::uint32_t order = 0;
    for (const auto& monitor : monitors) {
      // Raised before use, so monitor orders count from 1: kLeft gets 1 and kRight gets 2 when
      // both are listed in that order.
      ++order;
      for (const auto& photo : photos) {
        RenderedImageRow row;
        row.monitor_device_path = monitor.device_path;
        row.monitor_name = monitor.device_path;
        row.monitor_order = order;
        row.width = static_cast<std::uint32_t>(monitor.width);
        row.height = static_cast<std::uint32_t>(monitor.height);
        row.photo_id = photo;
        row.rendered_path = render_path(monitor, photo).string();
        fs::create_directories(render_path(monitor, photo).parent_path());
        // The content is just the word "jpeg", enough for a render that has to exist but not for
        // one that is decoded. Tests over these files therefore compare paths and leave
        // expect_fitting_pictures and shown_shade alone.
        testing::write_file(render_path(monitor, photo), "jpeg");
        rows.push_back(row);
      }
    }
    // signature() reads the monitors the desktop reports at this moment, so set_monitors has to
    // come before seed_renders, with the same monitors. Otherwise the rows would be filed under
    // another layout.
    ASSERT_TRUE(save_rendered_images(fx->app().database, fx->dirs().db, WallpaperJobFixture::kUser,
                                     fx->device_id(), "g1", kPool, signature(), rows, photos));
  }
  fs::path render_path(const NativeMonitor& monitor, const std::string& photo) {
    // substr(7) drops the "xrandr:" prefix, which keeps the colon out of the file name: kLeft with
    // photo a becomes renders/A-a.jpg.
    return fx->home.path() / "renders" / (monitor.device_path.substr(7) + "-" + photo + ".jpg");
  }
  std::string signature() { return monitor_signature(fx->load_monitors()); }
  // Stores the position under the layout the desktop has now, so call it after set_monitors. The
  // number may lie beyond the pool; one test stores 7 for three photos.
  void store_next(std::uint64_t next) {
    ASSERT_TRUE(save_rotation_state(fx->app().database, fx->dirs().db, WallpaperJobFixture::kUser,
                                    fx->device_id(), kPool, signature(), next));
  }
  // Unwraps first the result of the query and then the optional row, so a position must have been
  // stored before, by a tick, the job or store_next.
  std::uint64_t stored_next() {
    return fetch_rotation_state(fx->app().database, fx->dirs().db, WallpaperJobFixture::kUser,
                                fx->device_id())
        .value()
        .value()
        .next_index;
  }
  // Every call hands over the same topology member, which is how a later tick can tell a changed
  // layout from one it has already seen.
  Result<void, CommandError> tick(TickCause cause = TickCause::Interval) {
    return auto_wallpaper_tick(fx->context(), topology, cause);
  }
  // Three photos of the saved selection made the wallpaper of `monitors` by
  // the page's job, then one timed tick over its renders.
  void set_and_tick(const std::vector<NativeMonitor>& monitors) {
    // The job takes position 0 and the tick position 1, so with three photos the stored next
    // position is 2 when this returns.
    fx->seed_local(3);
    fx->app().desktop.set_monitors(monitors);
    ASSERT_TRUE(set_wallpaper(fx->context(), std::nullopt));
    ASSERT_TRUE(tick());
  }
  // Each monitor shows a picture of its own size.
  void expect_fitting_pictures(const std::string& what) {
    // Maps a device path to the file shown there. Sizes are read from the decoded file rather than
    // from the render rows, so a stale picture left on a resized monitor is noticed. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    const auto shown = fx->app().desktop.shown();
    for (const auto& monitor : fx->load_monitors()) {
      ASSERT_TRUE(shown.contains(monitor.device_path)) << what << " " << monitor.device_path;
      const auto picture = decode_image_file(shown.at(monitor.device_path));
      ASSERT_TRUE(picture) << what;
      EXPECT_EQ(picture->width, monitor.width) << what << " " << monitor.device_path;
      EXPECT_EQ(picture->height, monitor.height) << what << " " << monitor.device_path;
    }
  }
  std::vector<std::string> lines(std::string_view prefix) { return fx->log_lines_with(prefix); }
  // The red of the middle of the picture `device` shows: 40 per photo number.
  int shown_shade(const std::string& device) {
    const auto picture = decode_image_file(fx->app().desktop.shown().at(device));
    // -1 lies outside the range of a colour value, 0 to 255, so an undecodable picture cannot pass
    // for a real shade.
    if (!picture) return -1;
    const RgbImage rgb = to_rgb(*picture);
    // Rows times width plus column gives the pixel, times 3 its first byte. For 192x108 that is
    // (54 * 192 + 96) * 3 = 31392.
    return rgb.pixels[((std::size_t(rgb.height) / 2) * rgb.width + rgb.width / 2) * 3];
  }

  // Tests that loop over cases replace this with a new fixture, which brings an empty log,
  // database and desktop. The topology member below is not replaced with it and keeps the layout
  // of the last tick.
  std::unique_ptr<WallpaperJobFixture> fx = std::make_unique<WallpaperJobFixture>(false);
  LastMonitorTopology topology;
};

TEST_F(TickTest, TheLayoutIsLoggedWhenFirstSeenAndAChangedOneStartsTheRotationAgain) {
  fx->app().desktop.set_monitors({kLeft, kRight});
  seed_renders({kLeft, kRight}, {"a", "b", "c"});
  const std::string both = signature();
  ASSERT_TRUE(tick());
  // The second tick sees the same layout, so it must add no topology line. It does move the
  // rotation on, from 1 to 2.
  ASSERT_TRUE(tick());
  EXPECT_EQ(lines("monitor_topology"),
            std::vector<std::string>{"monitor_topology_initialized monitor_count=2 "
                                     "monitor_signature=" +
                                     both});
  EXPECT_EQ(stored_next(), 2u);
  struct Case {
    std::vector<NativeMonitor> monitors;
    int previous_count;
    std::string added;
    std::string removed;
  };
  // Same device and size as kLeft, only 100 pixels lower. The signature changes with the position,
  // while the added and removed lists stay at "-".
  const NativeMonitor moved{"xrandr:A", 0, 100, 320, 180};
  // The cases build on each other: the desktop is not reset, so the second one starts from the
  // single monitor the first one left. That is why its previous count is 1.
  for (const Case& c : {Case{{kLeft}, 2, "-", "xrandr:B:320x180"}, Case{{moved}, 1, "-", "-"}}) {
    // Has to be read before set_monitors, since signature() always describes the current layout.
    const std::string before = signature();
    fx->app().desktop.set_monitors(c.monitors);
    ASSERT_TRUE(tick());
    EXPECT_EQ(lines("monitor_topology_changed").back(),
              "monitor_topology_changed previous_count=" + std::to_string(c.previous_count) +
                  " current_count=1 added=" + c.added + " removed=" + c.removed +
                  " previous_signature=" + before + " current_signature=" + signature());
    // The stored position belongs to the old layout: the monitor left starts
    // the rotation again from its own renders.
    EXPECT_EQ(lines("auto_wallpaper_apply_cached").back(),
              "auto_wallpaper_apply_cached cursor=0 apply_photo_ids=a assignment_count=1 "
              "monitor_count=1")
        << c.removed;
    EXPECT_EQ(fx->app().desktop.shown().at("xrandr:A"), render_path(kLeft, "a"));
    const auto stored = fetch_rotation_state(fx->app().database, fx->dirs().db,
                                             WallpaperJobFixture::kUser, fx->device_id());
    ASSERT_TRUE(stored && *stored);
    // The restarted rotation showed position 0, so 1 is next, now stored under the new layout's
    // signature.
    EXPECT_EQ((*stored)->next_index, 1u);
    EXPECT_EQ((*stored)->monitor_signature, signature());
  }
  // One line for the first layout and one for each of the two changes; the prefix matches both
  // kinds.
  EXPECT_EQ(lines("monitor_topology").size(), 3u);
}

// Having nothing to show is not an error: the tick returns success, logs the reason and leaves the
// desktop untouched.
TEST_F(TickTest, NoRendersYetSkipsTheTurn) {
  fx->app().desktop.set_monitors({kLeft});
  ASSERT_TRUE(tick());
  EXPECT_EQ(lines("auto_wallpaper_skip"),
            std::vector<std::string>{"auto_wallpaper_skip reason=no_rendered_wallpapers "
                                     "current_monitor_signature=" +
                                     signature()});
  EXPECT_TRUE(fx->app().desktop.shown().empty());
}

TEST_F(TickTest, TheStoredPositionIsTakenModuloThePoolAndMovedOn) {
  // What one tick starts from, shows and stores.
  struct Step {
    std::uint64_t start;
    std::string shown;
    std::uint64_t next;
  };
  struct Case {
    std::vector<std::string> photos;
    std::optional<std::uint64_t> stored;
    std::vector<Step> steps;
  };
  for (const Case& c : {
           // 7 modulo 3 is 1, so the first tick shows b and stores 2. The next shows c and wraps
           // to 0, and the third shows a and stores 1.
           Case{{"a", "b", "c"}, 7, {{1, "b", 2}, {2, "c", 0}, {0, "a", 1}}},
           // A pool of one shows its photo again at every tick.
           Case{{"a"}, std::nullopt, {{0, "a", 0}, {0, "a", 0}}},
           Case{{"a"}, 0, {{0, "a", 0}}},
           Case{{"a"}, 4, {{0, "a", 0}, {0, "a", 0}}},
       }) {
    // A new fixture for each case, because stored positions and log lines would otherwise carry
    // over into the counts below.
    fx = std::make_unique<WallpaperJobFixture>(false);
    fx->app().desktop.set_monitors({kLeft});
    seed_renders({kLeft}, c.photos);
    if (c.stored) store_next(*c.stored);
    for (const Step& step : c.steps) {
      // The 99 only marks "nothing stored" in the failure label; it never reaches the code under
      // test.
      const std::string label = fmt::format("{} photos, stored {}, start {}", c.photos.size(),
                                            c.stored.value_or(99), step.start);
      ASSERT_TRUE(tick()) << label;
      EXPECT_EQ(lines("auto_wallpaper_apply_cached").back(),
                fmt::format("auto_wallpaper_apply_cached cursor={} apply_photo_ids={} "
                            "assignment_count=1 monitor_count=1",
                            step.start, step.shown))
          << label;
      EXPECT_EQ(fx->app().desktop.shown().at("xrandr:A"), render_path(kLeft, step.shown)) << label;
      EXPECT_EQ(stored_next(), step.next) << label;
      // The shown photo must be recorded in two places, the state itself and its settings. The
      // lock is released at the end of this step, before the next tick has to update the same
      // state.
      auto state = fx->app().state.bootstrap->lock();
      EXPECT_EQ((*state)->last_wallpaper_photo_id, step.shown) << label;
      EXPECT_EQ((*state)->settings.last_wallpaper_photo_id, step.shown) << label;
    }
    EXPECT_EQ(lines("auto_wallpaper_apply_cached").size(), c.steps.size());
  }
}

TEST_F(TickTest, AMissingRenderSkipsItsPositionAndTheNextTickMovesOn) {
  fx->app().desktop.set_monitors({kLeft, kRight});
  seed_renders({kLeft, kRight}, {"a", "b", "c"});
  store_next(1);
  // The first monitor walks the pool in order: position 1 wants b there.
  fs::remove(render_path(kLeft, "b"));
  ASSERT_TRUE(tick());
  EXPECT_EQ(lines("auto_wallpaper_skip"),
            std::vector<std::string>{"auto_wallpaper_skip reason=incomplete_rendered_match "
                                     "selected=1 expected=2 missing_monitors=- cursor=1"});
  // The right monitor's render was there, yet it is not applied either: a position is shown on
  // both monitors or on neither.
  EXPECT_TRUE(fx->app().desktop.shown().empty());
  EXPECT_TRUE(lines("auto_wallpaper_apply_cached").empty());
  {
    // The block ends the lock before the next tick, which writes this state.
    auto state = fx->app().state.bootstrap->lock();
    EXPECT_FALSE((*state)->last_wallpaper_photo_id);
  }
  // The skipped turn still counts, 1 + 1 = 2, so one lost file cannot hold the rotation at the
  // same position for good.
  EXPECT_EQ(stored_next(), 2u);
  ASSERT_TRUE(tick());
  EXPECT_EQ(lines("auto_wallpaper_skip").size(), 1u);
  EXPECT_EQ(fx->app().desktop.shown().at("xrandr:A"), render_path(kLeft, "c"));
  // The second tick showed c from position 2, and (2 + 1) modulo 3 wraps to 0.
  EXPECT_EQ(stored_next(), 0u);
}

// When the cached renders do not cover the layout, the tick logs the skip and then makes the
// pictures within the same call. The cases differ in how the layout came to lack them.
TEST_F(TickTest, AMonitorWithoutRendersGetsPicturesMadeForItAndTheRotationGoesOn) {
  const NativeMonitor a{"xrandr:A", 0, 0, 192, 108};
  const NativeMonitor b{"xrandr:B", 192, 0, 128, 102};
  struct Case {
    const char* what;
    std::vector<NativeMonitor> before;
    // Each layout gets one tick, the last one is checked.
    std::vector<std::vector<NativeMonitor>> after;
    // The skip line the cache gives, up to its cursor; none: the cache serves.
    std::optional<std::string> skip;
  };
  // The first monitor still has its render, hence selected=1. Each case appends the size and
  // device of the second, for example 128x102:xrandr:B.
  const std::string b_missing =
      "auto_wallpaper_skip reason=incomplete_rendered_match selected=1 "
      "expected=2 missing_monitors=Monitor 2:";
  for (const Case& c : {
           Case{"added", {a}, {{a, b}}, b_missing + "128x102:xrandr:B cursor="},
           Case{"resized",
                {a, b},
                {{a, {"xrandr:B", 192, 0, 160, 100}}},
                b_missing + "160x100:xrandr:B cursor="},
           Case{"turned",
                {a, b},
                {{a, {"xrandr:B", 192, 0, 102, 128}}},
                b_missing + "102x128:xrandr:B cursor="},
           Case{"off, then on at another mode and place",
                {a, b},
                {{a}, {a, {"xrandr:B", 0, 108, 160, 100}}},
                b_missing + "160x100:xrandr:B cursor="},
           Case{"the only monitor resized",
                {a},
                {{{"xrandr:A", 0, 0, 160, 90}}},
                "auto_wallpaper_skip reason=no_rendered_wallpapers current_monitor_signature="},
           Case{"swapped",
                {a, b},
                {{{"xrandr:B", 0, 0, 128, 102}, {"xrandr:A", 128, 0, 192, 108}}},
                std::nullopt},
       }) {
    fx = std::make_unique<WallpaperJobFixture>(false);
    set_and_tick(c.before);
    for (const auto& layout : c.after) {
      fx->app().desktop.set_monitors(layout);
      // Compares addresses to find the last layout, which works only while the loop variable is a
      // reference into c.after. The earlier layouts are ticked here, the last one further down,
      // where its result is checked.
      if (&layout != &c.after.back()) {
        ASSERT_TRUE(tick()) << c.what;
      }
    }
    const std::uint64_t stored = stored_next();
    // The job has already logged renders of its own, so only a rise above this count shows that
    // the tick made new ones.
    const std::size_t renders_before = lines("wallpaper_stage=render_completed").size();
    const auto ticked = tick();
    ASSERT_TRUE(ticked) << c.what << ": " << ticked.error();
    expect_fitting_pictures(c.what);
    const auto skips = lines("auto_wallpaper_skip");
    if (!c.skip) {
      EXPECT_TRUE(skips.empty()) << c.what;
      EXPECT_TRUE(lines("auto_wallpaper_render_for_monitors").empty()) << c.what;
      continue;
    }
    ASSERT_EQ(skips.size(), 1u) << c.what;
    EXPECT_TRUE(skips[0].starts_with(*c.skip)) << skips[0];
    EXPECT_EQ(
        lines("auto_wallpaper_render_for_monitors "),
        std::vector<std::string>{fmt::format(
            "auto_wallpaper_render_for_monitors monitor_count={} current_monitor_signature={}",
            c.after.back().size(), signature())})
        << c.what;
    EXPECT_EQ(lines("auto_wallpaper_render_for_monitors_completed"),
              std::vector<std::string>{"auto_wallpaper_render_for_monitors_completed "
                                       "skipped_images=-"})
        << c.what;
    EXPECT_GT(lines("wallpaper_stage=render_completed").size(), renders_before) << c.what;
    // The photos are the same: the rotation goes on from where it stood.
    EXPECT_TRUE(lines("wallpaper_stage=cycle_selection")
                    .back()
                    .starts_with(fmt::format(
                        "wallpaper_stage=cycle_selection monitor_count={} rotation_start_index={} ",
                        c.after.back().size(), stored)))
        << c.what << ": " << lines("wallpaper_stage=cycle_selection").back();
    // One turn is used up although it needed rendering: from a stored 2 the rotation goes to (2 +
    // 1) modulo 3, that is 0.
    EXPECT_EQ(stored_next(), (stored + 1) % 3) << c.what;
    // One line per monitor in the final layout. The earlier ticks served from the cache add none,
    // so the count is exact.
    EXPECT_TRUE(lines("wallpaper_applied source=rotation ").size() == c.after.back().size())
        << c.what;
    // The next tick finds the renders it needs.
    ASSERT_TRUE(tick()) << c.what;
    EXPECT_EQ(lines("auto_wallpaper_skip").size(), 1u) << c.what;
    EXPECT_EQ(lines("auto_wallpaper_render_for_monitors ").size(), 1u) << c.what;
    expect_fitting_pictures(c.what + std::string(", the next tick"));
  }
}

// An interval tick would take the next photo here. A monitor notice with an unchanged layout must
// leave both the pictures and the stored position alone.
TEST_F(TickTest, AfterAMonitorNoticeALayoutThePicturesWereMadeForIsLeftAsItIs) {
  const NativeMonitor a{"xrandr:A", 0, 0, 192, 108};
  set_and_tick({a, {"xrandr:B", 192, 0, 128, 102}});
  const auto shown = fx->app().desktop.shown();
  const std::uint64_t stored = stored_next();
  ASSERT_TRUE(tick(TickCause::MonitorChange));
  EXPECT_EQ(lines("auto_wallpaper_skip"),
            std::vector<std::string>{"auto_wallpaper_skip reason=monitors_unchanged "
                                     "current_monitor_signature=" +
                                     signature()});
  EXPECT_EQ(fx->app().desktop.shown(), shown);
  EXPECT_EQ(stored_next(), stored);
  // Turned, it gets its pictures at once.
  fx->app().desktop.set_monitors({a, {"xrandr:B", 192, 0, 180, 320}});
  ASSERT_TRUE(tick(TickCause::MonitorChange));
  expect_fitting_pictures("turned");
  // Counted over the whole test: the turned layout was rendered once, and the first notice
  // rendered nothing.
  EXPECT_EQ(lines("auto_wallpaper_render_for_monitors_completed").size(), 1u);
}

// With the rotation off, only the page's job changes photos: a new layout
// shows the photos shown on the one before, the first monitor's photo on the
// first monitor, from the renders where they fit it, else made anew, and the
// rotation's next position stays next.
TEST_F(TickTest, WithTheRotationOffANewLayoutShowsThePhotosShownWithoutMovingOn) {
  const NativeMonitor a{"xrandr:A", 0, 0, 192, 108};
  const NativeMonitor b{"xrandr:B", 192, 0, 128, 102};
  struct Case {
    const char* what;
    std::vector<NativeMonitor> before;
    std::vector<NativeMonitor> after;
    bool made_anew;
  };
  // The flag tells whether pictures have to be made. Unplugging or swapping leaves monitors whose
  // sizes already have renders, while a new or resized B has none.
  for (const Case& c : {
           Case{"B unplugged", {a, b}, {a}, false},
           Case{"B plugged in", {a}, {a, b}, true},
           Case{"B resized", {a, b}, {a, {"xrandr:B", 192, 0, 160, 100}}, true},
           Case{"the two swapped",
                {a, b},
                {{"xrandr:B", 0, 0, 128, 102}, {"xrandr:A", 128, 0, 192, 108}},
                false},
       }) {
    fx = std::make_unique<WallpaperJobFixture>(false);
    fx->seed_local(3);
    fx->app().desktop.set_monitors(c.before);
    // The job shows the first position, then a timed tick the second; the
    // rotation is switched off after it.
    ASSERT_TRUE(set_wallpaper(fx->context(), std::nullopt)) << c.what;
    ASSERT_TRUE(tick()) << c.what;
    // Taken from the first monitor before the change. When the two are swapped, B comes first
    // afterwards and must show this shade: the photo follows the order of the monitors, not the
    // device.
    const int first_shade = shown_shade(fx->load_monitors().front().device_path);
    const std::uint64_t next = stored_next();
    ASSERT_EQ(next, 2u) << c.what;
    fx->app().desktop.set_monitors(c.after);
    const auto followed = tick(TickCause::FollowLayout);
    ASSERT_TRUE(followed) << c.what << ": " << followed.error();
    expect_fitting_pictures(c.what);
    EXPECT_EQ(shown_shade(c.after.front().device_path), first_shade) << c.what;
    EXPECT_EQ(stored_next(), next) << c.what;
    EXPECT_EQ(lines("auto_wallpaper_render_for_monitors_completed").size(), c.made_anew ? 1u : 0u)
        << c.what;
    const auto stored = fetch_rotation_state(fx->app().database, fx->dirs().db,
                                             WallpaperJobFixture::kUser, fx->device_id());
    ASSERT_TRUE(stored && *stored);
    // The position keeps its value but is now stored under the new layout's signature.
    EXPECT_EQ((*stored)->monitor_signature, signature()) << c.what;
    // Back to the layout before, the photos are still those shown.
    fx->app().desktop.set_monitors(c.before);
    ASSERT_TRUE(tick(TickCause::FollowLayout)) << c.what;
    expect_fitting_pictures(c.what + std::string(", and back"));
    EXPECT_EQ(shown_shade(c.before.front().device_path), first_shade) << c.what;
    EXPECT_EQ(stored_next(), next) << c.what;
    // A layout the pictures were made for is left as it is.
    const auto shown = fx->app().desktop.shown();
    ASSERT_TRUE(tick(TickCause::FollowLayout)) << c.what;
    EXPECT_EQ(fx->app().desktop.shown(), shown) << c.what;
  }
}

// A desktop that refuses a monitor's cached picture fails the tick as it
// fails the page's job: the monitor, the cause and what to do.
TEST_F(TickTest, ARefusedPictureFailsTheTickWithTheDesktopsError) {
  fx->app().desktop.set_monitors({kLeft, kRight});
  seed_renders({kLeft, kRight}, {"a", "b"});
  // This refusal outlasts the retry that a failed apply gets; compare fail_monitor_once further
  // down, where the second attempt goes through.
  fx->app().desktop.fail_monitor("xrandr:B", "refused");
  const auto ticked = tick();
  ASSERT_FALSE(ticked);
  EXPECT_EQ(ticked.error().code(), "WALLPAPER_MONITOR_NOT_SET");
  const auto& params = ticked.error().params();
  EXPECT_EQ(std::get<std::string>(params.at("cause")), "refused");
  EXPECT_EQ(std::get<std::string>(params.at("adviceKey")), "errors.DESKTOP_ADVICE_CHECK");
  EXPECT_TRUE(std::get<std::string>(params.at("monitor")).starts_with("xrandr:B "))
      << text(ticked.error());
}

TEST_F(TickTest, PicturesThatCannotBeMadeForANewMonitorFailTheTick) {
  const NativeMonitor a{"xrandr:A", 0, 0, 192, 108};
  const NativeMonitor b{"xrandr:B", 192, 0, 128, 102};
  struct Case {
    const char* what;
    // Runs after the first wallpaper is set and before the new monitor appears. The lambdas reach
    // fx through the test object, so they act on the fixture created for their case, although the
    // table is built earlier.
    std::function<void()> spoil;
    std::string error;
  };
  for (const Case& c : {
           Case{"the selection emptied since",
                [&] { fx->exec("DELETE FROM group_selected_photos"); },
                R"({"code":"WALLPAPER_NO_SAVED_SELECTED"})"},
           Case{"the desktop refusing the new monitor",
                [&] { fx->app().desktop.fail_monitor("xrandr:B", "refused"); },
                R"({"code":"WALLPAPER_MONITOR_NOT_SET","params":{"adviceKey":)"
                R"("errors.DESKTOP_ADVICE_CHECK","cause":"refused","monitor":"xrandr:B (192, 0, )"},
       }) {
    fx = std::make_unique<WallpaperJobFixture>(false);
    set_and_tick({a});
    c.spoil();
    fx->app().desktop.set_monitors({a, b});
    const auto ticked = tick();
    ASSERT_FALSE(ticked) << c.what;
    EXPECT_NE(text(ticked.error()).find(c.error), std::string::npos)
        << c.what << ": " << text(ticked.error());
    EXPECT_FALSE(fx->app().desktop.shown().contains("xrandr:B")) << c.what;
    // The page is told the work has ended.
    ASSERT_FALSE(fx->progress().empty());
    EXPECT_TRUE(fx->progress().back().starts_with("6 failed ")) << fx->progress().back();
  }
}

// The retry begins again with the first monitor, even though that one had already taken its
// picture.
TEST_F(TickTest, AnApplyThatFailsOnceIsRetriedFromTheFirstMonitor) {
  fx->app().desktop.set_monitors({kLeft, kRight});
  seed_renders({kLeft, kRight}, {"a", "b"});
  fx->app().desktop.fail_monitor_once("xrandr:B", "busy");
  ASSERT_TRUE(tick());
  std::vector<std::string> stages;
  for (const auto& line : lines("wallpaper_stage=windows_apply_cached_monitor_")) {
    // Cuts off the path, which differs from run to run. A line without one is kept whole, since
    // substr accepts npos as its length.
    stages.push_back(line.substr(0, line.find(" image_path=")));
  }
  // Four lines for the first pass, one for the retry and four for the second pass. An assertion,
  // because the loop below indexes stages by the length of expected.
  ASSERT_EQ(stages.size(), 9u);
  const std::vector<std::string> expected = {
      "wallpaper_stage=windows_apply_cached_monitor_start index=1 monitor=xrandr:A",
      "wallpaper_stage=windows_apply_cached_monitor_completed index=1 monitor=xrandr:A",
      "wallpaper_stage=windows_apply_cached_monitor_start index=2 monitor=xrandr:B",
      "wallpaper_stage=windows_apply_cached_monitor_failed index=2 monitor=xrandr:B error=",
      "wallpaper_stage=windows_apply_cached_monitor_retry reason=apply_failed index=2 "
      "monitor=xrandr:B error=",
      "wallpaper_stage=windows_apply_cached_monitor_start index=1 monitor=xrandr:A",
      "wallpaper_stage=windows_apply_cached_monitor_completed index=1 monitor=xrandr:A",
      "wallpaper_stage=windows_apply_cached_monitor_start index=2 monitor=xrandr:B",
      "wallpaper_stage=windows_apply_cached_monitor_completed index=2 monitor=xrandr:B",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(stages[i].starts_with(expected[i])) << stages[i];
  }
  EXPECT_EQ(fx->app().desktop.shown().size(), 2u);
  // Two passes are still one turn, so the position moves from 0 to 1 only.
  EXPECT_EQ(stored_next(), 1u);
}

TEST_F(TickTest, ASettingsWriteThatFailsIsLoggedAndTheTickStillSucceeds) {
  fx->app().desktop.set_monitors({kLeft});
  seed_renders({kLeft}, {"a", "b"});
  // Blocks inserts and updates alike, so the settings write fails whichever of the two it uses.
  // The triggers touch only desktop_settings; the rotation position can still be saved.
  fx->exec(
      "CREATE TRIGGER no_insert BEFORE INSERT ON desktop_settings BEGIN SELECT RAISE(ABORT, "
      "'refused'); END; CREATE TRIGGER no_update BEFORE UPDATE ON desktop_settings BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END;");
  ASSERT_TRUE(tick());
  const auto failed = lines("auto_wallpaper_settings_persist_failed error=");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("refused"), std::string::npos) << failed[0];
  auto state = fx->app().state.bootstrap->lock();
  // The state in memory takes the new photo even though its settings could not be written.
  EXPECT_EQ((*state)->last_wallpaper_photo_id, "a");
  EXPECT_EQ(stored_next(), 1u);
}

}  // namespace
}  // namespace tovanel
