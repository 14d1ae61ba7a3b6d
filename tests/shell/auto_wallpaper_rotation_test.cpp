// The automatic rotation with real parts on an Xvfb screen of the test's own,
// split into two monitors with xrandr: renders left by a real set_wallpaper
// job, the real scheduler on the real pool with a sleeper that returns at once,
// and the X root-window backend. Each tick is held after it ran, so the test
// can read the screen between ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>

#include "common/result.hpp"
#include "fakes/test_app.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/root_window_wallpaper.hpp"
#include "platform/desktop/x11_connection.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "wallpaper/auto_wallpaper_schedule.hpp"
#include "wallpaper/auto_wallpaper_tick.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/rotation_playlist.hpp"
#include "wallpaper/wallpaper_job.hpp"
#include "wallpaper/wallpaper_job_fixture.hpp"

#include <X11/Xutil.h>

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::WallpaperJobFixture;

// Generous for a loaded machine under the sanitizers.
constexpr auto kPatience = 180s;

// Holds every tick after it ran until the test lets it go.
class TickGate {
 public:
  ScheduledTick around(ScheduledTick tick) {
    return [this, tick = std::move(tick)](AppContext& app) {
      auto outcome = tick(app);
      std::unique_lock lock(mutex_);
      outcomes_.push_back(outcome);
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_ >= outcomes_.size(); });
      return outcome;
    };
  }
  // The outcome of tick `n` (from 1), once it has run; none on a timeout.
  std::optional<Result<void, CommandError>> wait_for_tick(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kPatience, [&] { return outcomes_.size() >= n; })) {
      return std::nullopt;
    }
    return outcomes_[n - 1];
  }
  std::size_t ticks() {
    std::lock_guard lock(mutex_);
    return outcomes_.size();
  }
  // Lets the held tick return; `forever` lets every later one pass too.
  void release(bool forever = false) {
    std::lock_guard lock(mutex_);
    released_ = forever ? SIZE_MAX : outcomes_.size();
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Result<void, CommandError>> outcomes_;
  std::size_t released_ = 0;
};

int run(std::vector<std::string> argv) {
  testing::ChildProcess child(std::move(argv));
  return child.wait(30s);
}

struct Rect {
  std::string device_path;
  int left, top, width, height;
};

class TimedRotationOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    // Xvfb resets itself, monitors included, when its last client leaves.
    auto opened = XConnection::open(display_.name());
    ASSERT_TRUE(opened) << opened.error().message;
    x_.emplace(std::move(*opened));
    ASSERT_EQ(run({"xrandr", "--setmonitor", "rot-left", "640/170x800/210+0+0", "screen"}), 0);
    ASSERT_EQ(run({"xrandr", "--setmonitor", "rot-right", "640/170x800/210+640+0", "none"}), 0);
  }

  // The picture the root window's pixmap holds in `rect`, as 8-bit RGB.
  std::vector<std::uint8_t> shown_in(const Rect& rect) {
    const auto pixmap = read_pixmap_property(*x_, "_XROOTPMAP_ID");
    if (!pixmap) return {};
    Display* d = x_->display();
    XImage* shot = XGetImage(d, *pixmap, rect.left, rect.top, static_cast<unsigned>(rect.width),
                             static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (!shot) return {};
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(rect.width) * rect.height * 3);
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long pixel = XGetPixel(shot, x, y);
        rgb.push_back(static_cast<std::uint8_t>((pixel & visual->red_mask) >> 16));
        rgb.push_back(static_cast<std::uint8_t>((pixel & visual->green_mask) >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel & visual->blue_mask));
      }
    }
    XDestroyImage(shot);
    return rgb;
  }

  testing::VirtualDisplay display_;
  std::optional<XConnection> x_;
};

// The largest difference of one channel between the screen and the file.
int difference(const std::vector<std::uint8_t>& shown, const fs::path& file) {
  const auto decoded = decode_image_file(file);
  if (!decoded) return 256;
  const RgbImage expected = to_rgb(*decoded);
  if (expected.pixels.size() != shown.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    largest = std::max(largest, std::abs(int{shown[i]} - int{expected.pixels[i]}));
  }
  return largest;
}

TEST_F(TimedRotationOnX, TheRealSchedulerShowsTheNextCyclesOnBothMonitorsUntilStopped) {
  WallpaperJobFixture fx(false);
  {
    auto state = fx.app().state.bootstrap->lock();
    (*state)->settings.interval_minutes = 1;
  }
  fx.seed_local(3);

  testing::TempDir desktop_state;
  RootWindowWallpaper desktop({display_.name(), desktop_state.path(), {}});
  TickGate gate;
  std::atomic<int> steps{0};
  AutoWallpaperScheduler scheduler(
      [&](std::chrono::seconds) { ++steps; },
      gate.around([topology = std::make_shared<LastMonitorTopology>()](AppContext& app) {
        return auto_wallpaper_tick(app, *topology);
      }));
  testing::TestApp& doubles = fx.app();
  AppContext app = doubles.context_with({.desktop = &desktop, .wallpaper_schedule = &scheduler});
  // Whatever fails below, the task has ended before what it uses goes.
  struct EndTask {
    AutoWallpaperScheduler& scheduler;
    AppContext& app;
    TickGate& gate;
    ~EndTask() {
      std::optional<JoinHandle<std::monostate>> handle;
      if (auto slot = app.state.auto_wallpaper_task->lock(); slot && **slot) {
        handle = (**slot)->handle;
      }
      scheduler.stop(app);
      gate.release(true);
      // Only waited for: stop() may have cancelled the task, no fault here.
      if (handle) (void)handle->join();
    }
  } end_task{scheduler, app, gate};

  // The job renders every photo for both monitors, shows the first cycle and
  // starts the rotation.
  const auto job = set_wallpaper(app, std::nullopt);
  ASSERT_TRUE(job) << job.error();
  const auto monitors = load_monitor_inventory(app);
  ASSERT_TRUE(monitors) << monitors.error();
  ASSERT_EQ(monitors->size(), 2u);
  EXPECT_EQ((*monitors)[0].device_path, "xrandr:rot-left");
  EXPECT_EQ((*monitors)[1].device_path, "xrandr:rot-right");
  auto rows = fetch_rendered_images(doubles.database, fx.dirs().db, WallpaperJobFixture::kUser,
                                    fx.device_id());
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 6u);
  std::vector<std::string> pool;
  for (const auto& row : *rows) {
    if (std::ranges::find(pool, row.photo_id) == pool.end()) pool.push_back(row.photo_id);
  }
  const auto render_of = [&](const MonitorSummary& monitor, const std::string& photo) {
    const auto row = std::ranges::find_if(*rows, [&](const RenderedImageRow& r) {
      return r.monitor_device_path == monitor.device_path && r.photo_id == photo;
    });
    return row == rows->end() ? fs::path() : fs::path(row->rendered_path);
  };
  // The pictures of one rotation position, monitor by monitor.
  const auto cycle = [&](std::uint64_t position) {
    const auto playlist = build_wallpaper_playlist(rows->front().photo_pool_signature, pool.size(),
                                                   *monitors, position);
    std::vector<fs::path> files;
    const auto selected = select_cycle_photos(playlist);
    for (std::size_t i = 0; i < monitors->size(); ++i) {
      files.push_back(render_of((*monitors)[i], pool.at(selected.at(i))));
    }
    return files;
  };
  const auto expect_shown = [&](const std::vector<fs::path>& files, const std::string& what) {
    for (std::size_t i = 0; i < monitors->size(); ++i) {
      const MonitorSummary& monitor = (*monitors)[i];
      const auto shown =
          shown_in({monitor.device_path, monitor.left, monitor.top, static_cast<int>(monitor.width),
                    static_cast<int>(monitor.height)});
      EXPECT_LE(difference(shown, files[i]), 2) << what << " on " << monitor.device_path;
    }
  };
  EXPECT_NE(cycle(1), cycle(0));
  EXPECT_NE(cycle(2), cycle(1));

  for (std::uint64_t position = 1; position <= 2; ++position) {
    const std::string what = "tick " + std::to_string(position);
    const auto ticked = gate.wait_for_tick(position);
    ASSERT_TRUE(ticked) << what << " did not come";
    ASSERT_TRUE(*ticked) << ticked->error();
    expect_shown(cycle(position), what);
    // The whole one-minute wait came before each tick.
    EXPECT_EQ(steps.load(), static_cast<int>(60 * position)) << what;
    if (position < 2) gate.release();
  }

  // Stopped while its second tick is held: the task ends without another.
  std::optional<JoinHandle<std::monostate>> handle;
  {
    auto slot = doubles.state.auto_wallpaper_task->lock();
    ASSERT_TRUE(slot && **slot && (**slot)->handle);
    handle = (**slot)->handle;
  }
  scheduler.stop(app);
  gate.release();
  auto ended = std::async(std::launch::async, [&] { return handle->join(); });
  ASSERT_EQ(ended.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(ended.get());
  EXPECT_EQ(gate.ticks(), 2u);
  EXPECT_EQ(fx.log_lines_with("auto_wallpaper_cycle=completed").size(), 2u);
  EXPECT_EQ(fx.log_lines_with("auto_wallpaper_schedule=stopped"),
            std::vector<std::string>{"auto_wallpaper_schedule=stopped reason=cancelled"});
  expect_shown(cycle(2), "after the stop");
}

}  // namespace
}  // namespace tovanel
