// The planning run over a seeded database, real renders and a desktop in memory.
#include "wallpaper/wallpaper_engine.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "wallpaper/desktop_failure.hpp"
#include "wallpaper/wallpaper_job_fixture.hpp"
#include "wallpaper/wallpaper_signatures.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::SeededPhoto;
using testing::WallpaperJobFixture;

// The three monitors differ in size, so none can share a render with another: the number of
// renders is monitors times photos. Each left edge follows from the widths before it, 0, 320 and
// 320 + 180 = 500.
const NativeMonitor kWide{"xrandr:A", 0, 0, 320, 180};
const NativeMonitor kTall{"xrandr:B", 320, 0, 180, 320};
const NativeMonitor kThird{"xrandr:C", 500, 0, 200, 200};

// Keeps the order of the lines, which lets callers compare whole lists and not just counts.
std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       std::string_view prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

// The n of every "Rendering n/N" event, in the order sent, each out of `renders`.
std::vector<int> rendering(const std::vector<std::string>& progress, int renders = 6) {
  std::vector<int> done;
  for (const auto& line : progress) {
    int n = 0;
    int total = 0;
    char code[64] = {};
    // All three fields must be read for a line to count, so other progress events are skipped.
    // %63s leaves room for the terminating zero in the 64 characters.
    if (std::sscanf(line.c_str(), "%d/%d render %63s", &n, &total, code) != 3) continue;
    EXPECT_EQ(total, renders) << line;
    EXPECT_STREQ(code, "WALLPAPER_RENDERING") << line;
    done.push_back(n);
  }
  return done;
}

TEST(WallpaperPlan, TwoMonitorsAndThreePhotosRenderSixImagesThenReuseThemForTheNextCycle) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kWide, kTall});
  f.seed_local(3);

  const auto first = f.plan();
  ASSERT_TRUE(first) << first.error();
  // The run renders every photo for every monitor, 2 x 3 = 6, and not just the two pictures it
  // shows now. The leading 0 is the event sent before any render has ended.
  EXPECT_EQ(rendering(f.progress()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM wallpaper_rendered_images"), 6);
  // This table holds one row per monitor, the picture it shows, while the rendered images above
  // hold one per monitor and photo.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM monitor_wallpaper_cache"), 2);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].monitor.device_path, "xrandr:A");
  EXPECT_EQ((*first)[0].photo_id, "p1");
  EXPECT_EQ((*first)[1].monitor.device_path, "xrandr:B");
  for (const auto& image : *first) EXPECT_TRUE(fs::is_regular_file(image.rendered_path));
  EXPECT_EQ(f.app().desktop.shown().at("xrandr:A"), (*first)[0].rendered_path);
  EXPECT_EQ(f.app().desktop.shown().at("xrandr:B"), (*first)[1].rendered_path);
  // The run showed position 0, so the next one is to start at 1.
  EXPECT_EQ(f.count("SELECT next_index FROM wallpaper_rotation_state"), 1);

  // The progress list keeps growing over both runs, so its length here marks where the second run
  // begins.
  const std::size_t seen = f.progress().size();
  const auto second = f.plan();
  ASSERT_TRUE(second) << second.error();
  const auto all = f.progress();
  const std::vector<std::string> later(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
  EXPECT_EQ(starting_with(later, "4 render"),
            std::vector<std::string>{"4 render Using cached rendered images"});
  // back() picks the summary of the second run, as the first run logged one too. Six hits and no
  // miss mean that nothing was rendered again.
  EXPECT_EQ(f.log_lines_with("wallpaper_stage=render_plan_summary").back(),
            "wallpaper_stage=render_plan_summary total_rows=6 cache_hit=6 cache_miss=0");
  ASSERT_EQ(second->size(), 2u);
  // Starting at the stored index 1, the first monitor moves on to the second photo.
  EXPECT_EQ((*second)[0].photo_id, "p2");
  EXPECT_EQ(f.count("SELECT next_index FROM wallpaper_rotation_state"), 2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM wallpaper_rendered_images"), 6);
}

TEST(WallpaperPlan, EveryMonitorGoesToTheDesktopInOneCall) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kWide, kTall, kThird});
  f.seed_local(3);

  const auto applied = f.plan();
  ASSERT_TRUE(applied) << applied.error();
  const auto calls = f.app().desktop.calls();
  // Three monitors but a single call to the desktop; the log lines for each monitor do not mean
  // separate calls.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "apply"), 1) << ::testing::PrintToString(calls);
  EXPECT_EQ(f.app().desktop.shown().size(), 3u);
  EXPECT_EQ(f.log_lines_with("wallpaper_stage=windows_apply_monitor_start").size(), 3u);
  const auto completed = f.log_lines_with("wallpaper_stage=windows_apply_monitor_completed");
  ASSERT_EQ(completed.size(), 3u);
  // The index in the log counts from 1, so the third monitor has index 3.
  EXPECT_EQ(completed[2],
            "wallpaper_stage=windows_apply_monitor_completed index=3 monitor=xrandr:C");
}

// A saved rotation index holds for one photo pool and one monitor layout. The second case saves it
// under a signature made with another left edge, so the run must ignore it and begin at 0.
TEST(WallpaperPlan, TheStoredRotationCountsOnlyWhileBothSignaturesMatch) {
  struct Case {
    std::string name;
    std::int32_t stored_left;
    std::string start_line;
    std::string applied;
    long long stored_next;
  };
  // The stored index is 6 and the pool has four photos, so the matching layout starts at 6 % 4 =
  // 2, shows p3 and stores 3. The other layout starts at 0, shows p1 and stores 1.
  const std::vector<Case> cases = {
      {"the same layout", 0, "rotation_start_index=2", "p3", 3},
      {"another left of the monitor", 10, "rotation_start_index=0", "p1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WallpaperJobFixture f;
    f.app().desktop.set_monitors({kWide});
    f.seed_local(4);
    auto stored = f.load_monitors();
    // Only the copy used for the signature is changed; the desktop keeps its real layout.
    stored[0].left = c.stored_left;
    ASSERT_TRUE(save_rotation_state(f.app().database, f.dirs().db, WallpaperJobFixture::kUser,
                                    f.device_id(), photo_pool_signature(f.candidates()),
                                    monitor_signature(stored), 6));
    const auto applied = f.plan();
    ASSERT_TRUE(applied) << applied.error();
    ASSERT_EQ(applied->size(), 1u);
    EXPECT_EQ((*applied)[0].photo_id, c.applied);
    const auto selection = f.log_lines_with("wallpaper_stage=cycle_selection");
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_NE(selection[0].find(c.start_line), std::string::npos) << selection[0];
    EXPECT_EQ(f.count("SELECT next_index FROM wallpaper_rotation_state"), c.stored_next);
  }
}

TEST(WallpaperPlan, AFailingMonitorLeavesTheOthersAppliedAndFailsWithItsCause) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kWide, kTall, kThird});
  f.app().desktop.fail_monitor("xrandr:B", "refused");
  f.seed_local(1);
  const std::string device = f.device_id();
  // A cache row and a rotation index from an earlier run are put in place, so that a failed run
  // can be seen to leave both as they were.
  MonitorCacheRow earlier;
  earlier.monitor_device_path = "xrandr:A";
  earlier.photo_id = "old";
  ASSERT_TRUE(save_monitor_wallpaper_cache(
      f.app().database, f.dirs().db, WallpaperJobFixture::kUser, device, "g1", "pool", {earlier}));
  ASSERT_TRUE(save_rotation_state(f.app().database, f.dirs().db, WallpaperJobFixture::kUser, device,
                                  "pool", "monitors", 5));

  const auto applied = f.plan();
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().code(), std::string_view(kWallpaperMonitorNotSet)) << applied.error();
  const auto& params = applied.error().params();
  // The parameter starts with the device path and a space and goes on with further text, so only
  // its beginning is compared.
  EXPECT_TRUE(std::get<std::string>(params.at("monitor")).starts_with("xrandr:B "))
      << applied.error();
  EXPECT_EQ(std::get<std::string>(params.at("cause")), "refused");
  EXPECT_EQ(std::get<std::string>(params.at("adviceKey")), "errors.DESKTOP_ADVICE_CHECK");
  // The monitors before and after the failing one take their pictures.
  const auto shown = f.app().desktop.shown();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown.contains("xrandr:A"));
  EXPECT_TRUE(shown.contains("xrandr:C"));
  const auto failed = f.log_lines_with("wallpaper_stage=windows_apply_monitor_failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("index=2 monitor=xrandr:B"), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("refused"), std::string::npos) << failed[0];
  // The old row and index stay although two monitors did change their picture: both are written
  // only after every monitor has taken its own.
  EXPECT_EQ(f.texts("SELECT photo_id FROM monitor_wallpaper_cache"),
            std::vector<std::string>{"old"});
  EXPECT_EQ(f.texts("SELECT monitor_signature FROM wallpaper_rotation_state"),
            std::vector<std::string>{"monitors"});
  EXPECT_EQ(f.count("SELECT next_index FROM wallpaper_rotation_state"), 5);
  // The rendered images are kept in spite of the failure, one for each of the three monitors. They
  // are saved before anything is applied, so another run can use them.
  EXPECT_EQ(f.texts("SELECT photo_id FROM wallpaper_rendered_images"),
            (std::vector<std::string>{"p1", "p1", "p1"}));
  EXPECT_TRUE(f.log_lines_with("wallpaper_stage=windows_apply_completed").empty());
}

TEST(WallpaperPlan, NoImageForAnyMonitorAppliesNothingAndLeavesTheRotation) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kWide, kTall});
  f.seed_local(2);
  WallpaperRenderTools refusing;
  // Stands in for the JPEG encoder and fails before writing anything, so every render of the run
  // fails.
  refusing.encoder = [](RowSource&, int, int, std::size_t) -> Result<JfifWritten, std::string> {
    return std::unexpected(std::string("disk full"));
  };
  ASSERT_TRUE(save_rotation_state(f.app().database, f.dirs().db, WallpaperJobFixture::kUser,
                                  f.device_id(), "pool", "monitors", 5));

  const auto applied = f.plan(refusing);
  ASSERT_FALSE(applied);
  // When no monitor has a picture the error carries only its code; the encoder's "disk full" does
  // not reach it.
  EXPECT_EQ(text(applied.error()), R"({"code":"WALLPAPER_RESOLVE_FAILED"})");
  EXPECT_TRUE(f.app().desktop.shown().empty());
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM monitor_wallpaper_cache"), 0);
  EXPECT_EQ(f.count("SELECT next_index FROM wallpaper_rotation_state"), 5);
  // Two photos on two monitors make four failed renders, but the list for the user below names
  // each photo once.
  EXPECT_EQ(f.log_lines_with("wallpaper_stage=render_skipped").size(), 4u);
  EXPECT_EQ(f.skipped, (std::vector<std::string>{"p1.png", "p2.png"}));
  EXPECT_TRUE(f.log_lines_with("wallpaper_stage=windows_apply_start").empty());
  // The step that saves the rows still runs and logs a count of zero.
  EXPECT_EQ(f.log_lines_with("wallpaper_stage=rendered_images_saved"),
            std::vector<std::string>{"wallpaper_stage=rendered_images_saved row_count=0"});
}

TEST(WallpaperPlan, AnOriginalThatCannotBeDownloadedIsSkippedOncePerMonitor) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kWide, kTall});
  // p1 has its original on disk. p2 has only a thumbnail and an object key that leads to nothing,
  // and the thumbnail must not be used in place of the original.
  f.seed({{.id = "p1", .original = f.picture("p1.png", {200, 30, 30}).string()},
          {.id = "p2",
           .thumbnail = f.picture("p2-thumb.png", {30, 200, 30}).string(),
           .object_key = "gone.png"}});

  const auto applied = f.plan();
  ASSERT_TRUE(applied) << applied.error();
  const auto prep = f.log_lines_with("wallpaper_stage=render_prep_skipped");
  // Rows are numbered monitor by monitor: p1 and p2 on the first are 1 and 2, on the second 3 and
  // 4. So p2 is skipped at 2 and at 4.
  ASSERT_EQ(prep.size(), 2u);
  EXPECT_TRUE(
      prep[0].starts_with("wallpaper_stage=render_prep_skipped index=2 monitor=xrandr:A "
                          "photo_id=p2 error={\"code\":\"WALLPAPER_ORIGINAL_DOWNLOAD_FAILED\""))
      << prep[0];
  EXPECT_TRUE(prep[1].starts_with(
      "wallpaper_stage=render_prep_skipped index=4 monitor=xrandr:B photo_id=p2 "))
      << prep[1];
  // p2 has no local original to take a file name from, so its id is the label, listed once
  // although it was skipped twice.
  EXPECT_EQ(f.skipped, std::vector<std::string>{"p2"});
  ASSERT_FALSE(applied->empty());
  // A monitor whose turn would fall on p2 takes the photo that has a picture.
  for (const auto& image : *applied) EXPECT_EQ(image.photo_id, "p1");
  EXPECT_EQ(f.texts("SELECT photo_id FROM wallpaper_rendered_images"),
            (std::vector<std::string>{"p1", "p1"}));
}

// The project's encoder, counting its calls and how many run at once, and
// holding the renders of one width until those of the others are written.
class WatchedEncoder {
 public:
  // With the defaults nothing is held, as no monitor is 0 wide, and the class only counts.
  explicit WatchedEncoder(std::uint32_t held_width = 0, std::size_t others = 0)
      : held_width_(held_width), others_(others) {}

  JpegEncoder encoder() {
    // The returned function points back to this object, so the object must outlive each run that
    // uses it.
    return [this](RowSource& rows, int quality, int fd, std::size_t budget) {
      {
        // The inner scope ends before the encoding starts. With the lock held for longer, encoders
        // would wait for each other and the peak would never get above one.
        std::unique_lock<std::mutex> lock(mutex_);
        ++calls_;
        // A render counts as running from here on, also while it is held back below.
        most_ = std::max(most_, ++running_);
        if (rows.width() == held_width_) {
          // Waiting releases the mutex, so the other renders can come in and finish. The limit of
          // two minutes lets a run that never makes the others go on and fail its checks instead
          // of hanging.
          others_done_.wait_for(lock, std::chrono::minutes(2),
                                [&] { return written_others_ >= others_; });
        }
      }
      auto written = default_jpeg_encoder()(rows, quality, fd, budget);
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      // Counted only after the encoder has returned, so held renders go on when the others are
      // written and not merely started.
      if (rows.width() != held_width_) ++written_others_;
      // Several held renders may be waiting, so one notification for a single thread would not do.
      others_done_.notify_all();
      return written;
    };
  }
  std::size_t calls() {
    // Renders run on several threads, so the counters are read under the same mutex that guards
    // their changes.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::size_t most_at_once() {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_;
  }

 private:
  const std::uint32_t held_width_;
  const std::size_t others_;
  std::mutex mutex_;
  std::condition_variable others_done_;
  std::size_t calls_ = 0;
  std::size_t running_ = 0;
  std::size_t most_ = 0;
  std::size_t written_others_ = 0;
};

TEST(WallpaperPlan, RendersMadeAtOnceWriteTheirLinesAndRowsInPlanOrder) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kWide, kTall});
  f.seed_local(3);
  // The first monitor's three renders end after the second monitor's three.
  WatchedEncoder watched(kWide.width, 3);
  WallpaperRenderTools tools;
  tools.encoder = watched.encoder();
  // Six places are needed. With only three, the held renders of the first monitor could take them
  // all and wait for others that cannot start.
  tools.limits = {.width = 6};

  const auto applied = f.plan(tools);
  ASSERT_TRUE(applied) << applied.error();
  // The three held renders count as running while they wait, which lets the peak reach the full
  // width of six.
  EXPECT_EQ(watched.most_at_once(), 6u);
  // Ended out of plan order, the renders still count up one by one.
  EXPECT_EQ(rendering(f.progress()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  std::vector<std::string> renders;
  for (const auto& line : f.log_messages()) {
    // The second prefix leaves out the render_prep and render_plan lines, which are not part of a
    // single render.
    if (!line.starts_with("wallpaper_stage=render_") ||
        line.starts_with("wallpaper_stage=render_p"))
      continue;
    // Cuts the line at the first space after the render_index value. Where there is no
    // render_index, find gives npos, adding 1 wraps it to 0, and the cut falls at the line's first
    // space.
    renders.push_back(line.substr(0, line.find(' ', line.find("render_index=") + 1)));
  }
  std::vector<std::string> expected;
  // Each render's lines must stand together, start, diagnostics and completed, although the
  // renders overlapped in time.
  for (int k = 1; k <= 6; ++k) {
    const int n = k;  // no cache hit: the render numbers are the row numbers
    expected.push_back(fmt::format("wallpaper_stage=render_start index={} render_index={}", n, k));
    expected.push_back("wallpaper_stage=render_diagnostics");
    expected.push_back(
        fmt::format("wallpaper_stage=render_completed index={} render_index={}", n, k));
  }
  for (auto& line : renders) {
    if (line.starts_with("wallpaper_stage=render_diagnostics"))
      line = "wallpaper_stage=render_diagnostics";
  }
  EXPECT_EQ(renders, expected);
  // rowid follows the order of insertion, so this shows the rows written in plan order even though
  // the second monitor's renders ended first.
  EXPECT_EQ(f.texts("SELECT monitor_device_path || ' ' || photo_id FROM wallpaper_rendered_images "
                    "ORDER BY rowid"),
            (std::vector<std::string>{"xrandr:A p1", "xrandr:A p2", "xrandr:A p3", "xrandr:B p1",
                                      "xrandr:B p2", "xrandr:B p3"}));
}

TEST(WallpaperPlan, MonitorsOfOneSizeShareEachPhotosRenderAndGetFilesOfTheirOwn) {
  WallpaperJobFixture f;
  // Left and right have the same size at different positions; kTall brings the second size.
  const NativeMonitor left{"xrandr:L", 0, 0, 320, 180};
  const NativeMonitor right{"xrandr:R", 320, 0, 320, 180};
  f.app().desktop.set_monitors({left, right, kTall});
  f.seed_local(2);
  WatchedEncoder watched;
  WallpaperRenderTools tools;
  tools.encoder = watched.encoder();

  const auto applied = f.plan(tools);
  ASSERT_TRUE(applied) << applied.error();
  // Two photos at two sizes: four pictures for six monitor and photo pairs.
  EXPECT_EQ(watched.calls(), 4u);
  // The total counts pictures to be rendered, 4, and not the six rows they serve.
  EXPECT_EQ(rendering(f.progress(), 4), (std::vector<int>{0, 1, 2, 3, 4}));
  const auto paths = f.texts(
      "SELECT rendered_path FROM wallpaper_rendered_images WHERE monitor_device_path != "
      "'xrandr:B' ORDER BY photo_id, monitor_device_path");
  ASSERT_EQ(paths.size(), 4u);
  // The query sorts by photo and then by device, so entries 0 and 1 are p1 on the left and right
  // monitor, and 2 and 3 are p2.
  for (std::size_t photo = 0; photo < 2; ++photo) {
    const std::string& on_left = paths[2 * photo];
    const std::string& on_right = paths[2 * photo + 1];
    // The bytes are the same but each monitor has its own file, so deleting one monitor's picture
    // does not take away the other's.
    EXPECT_NE(on_left, on_right);
    EXPECT_EQ(testing::read_file(on_left), testing::read_file(on_right));
  }
  // A shared render is still logged for each monitor it serves, hence six lines for four renders.
  EXPECT_EQ(f.log_lines_with("wallpaper_stage=render_completed").size(), 6u);
  EXPECT_EQ(f.log_lines_with("wallpaper_stage=render_diagnostics").size(), 6u);
  EXPECT_EQ(f.app().desktop.shown().size(), 3u);
}

TEST(WallpaperPlan, AMemoryBudgetTooSmallForTwoRendersMakesThemOneAtATime) {
  WallpaperJobFixture f;
  f.app().desktop.set_monitors({kWide, kTall});
  f.seed_local(3);
  WatchedEncoder watched;
  WallpaperRenderTools tools;
  tools.encoder = watched.encoder();
  // One byte is less than any render needs. The budget must then hold back the second render but
  // never the only one, or the run could not go on. The width of 8 is not the limit here.
  tools.limits = {.width = 8, .memory_bytes = 1};

  const auto applied = f.plan(tools);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(watched.calls(), 6u);
  EXPECT_EQ(watched.most_at_once(), 1u);
}

TEST(WallpaperPlan, ARenderThatFailsAmongOthersMadeAtOnceIsSkippedInItsPlace) {
  WallpaperJobFixture f;
  const NativeMonitor middle{"xrandr:M", 320, 0, 200, 200};
  const NativeMonitor last{"xrandr:Z", 520, 0, 180, 320};
  f.app().desktop.set_monitors({kWide, middle, last});
  f.seed_local(2);
  // The middle monitor's renders fail, after the other monitors' are written.
  WatchedEncoder watched(middle.width, 4);
  WallpaperRenderTools tools;
  const JpegEncoder held = watched.encoder();
  tools.encoder = [&](RowSource& rows, int quality, int fd,
                      std::size_t budget) -> Result<JfifWritten, std::string> {
    // The real encoder runs first and its result is then thrown away, so the watcher counts this
    // render like the others and only the caller sees a failure.
    auto written = held(rows, quality, fd, budget);
    if (rows.width() == static_cast<std::uint32_t>(middle.width))
      return std::unexpected(std::string("disk full"));
    return written;
  };
  tools.limits = {.width = 6};

  const auto applied = f.plan(tools);
  ASSERT_TRUE(applied) << applied.error();
  std::vector<std::string> ends;
  for (const auto& line : f.log_messages()) {
    if (line.starts_with("wallpaper_stage=render_completed") ||
        line.starts_with("wallpaper_stage=render_skipped")) {
      // Cuts off the monitor and what follows it, since the fields before it are enough to tell
      // the place and the outcome.
      ends.push_back(line.substr(0, line.find(" monitor=")));
    }
  }
  // The middle monitor has rows 3 and 4. They are logged as skipped between the rows around them,
  // although they ended last, and the later renders keep their numbers 5 and 6 out of 6.
  EXPECT_EQ(ends, (std::vector<std::string>{
                      "wallpaper_stage=render_completed index=1 render_index=1 total=6",
                      "wallpaper_stage=render_completed index=2 render_index=2 total=6",
                      "wallpaper_stage=render_skipped index=3",
                      "wallpaper_stage=render_skipped index=4",
                      "wallpaper_stage=render_completed index=5 render_index=5 total=6",
                      "wallpaper_stage=render_completed index=6 render_index=6 total=6",
                  }));
  EXPECT_EQ(f.skipped, (std::vector<std::string>{"p1.png", "p2.png"}));
  // Six planned renders less the two that failed leave four rows; a failed one stores none.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM wallpaper_rendered_images"), 4);
  // A render that failed has ended too: the count still reaches every render.
  EXPECT_EQ(rendering(f.progress()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace tovanel
