#pragma once
// A guest's folder of photos made the wallpaper by the real job, through the
// desktop backends the program would pick for the session, and the rotation
// moved on by one real tick; and what the screen shows, read back from the
// display.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "fakes/test_app.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "support/desktop_session.hpp"
#include "support/temp_dir.hpp"
#include "wallpaper/auto_wallpaper_tick.hpp"

namespace tovanel::testing {

using Rgb = std::array<std::uint8_t, 3>;

// One monitor's rectangle on the screen.
struct ScreenRect {
  std::string device_path;
  int left, top, width, height;
};

// The photos of the guest's folder: each of one colour, or each with a left
// half of its colour and a right half of one other colour, so that what shows
// where tells which part of a picture a screen drew.
enum class GuestPhotos { Plain, Halved };

class GuestWallpaperRun {
 public:
  // The session's environment is the program's; `session.enter()` must have
  // run, so that GSettings in this process reaches the session's dconf.
  explicit GuestWallpaperRun(const DesktopSession& session);
  // A test that has failed prints the wallpaper log: the run's data folder
  // goes with it, and what the job and the tick did is the first question.
  ~GuestWallpaperRun();
  GuestWallpaperRun(const GuestWallpaperRun&) = delete;
  GuestWallpaperRun& operator=(const GuestWallpaperRun&) = delete;

  // The guest's folder of three photos, selected in full.
  Result<void, std::string> select_guest_folder(GuestPhotos photos = GuestPhotos::Plain);
  // The set_wallpaper command's job; its reply's skipped images.
  Result<std::vector<std::string>, std::string> set_wallpaper();
  // One timed rotation tick.
  Result<void, std::string> tick();

  // The colour of the picture last put on each monitor (the middle of the
  // file the wallpaper log names), by device path.
  std::map<std::string, Rgb> last_applied_colours();
  // The file of the picture last put on each monitor, by device path.
  std::map<std::string, std::filesystem::path> last_applied_pictures();
  std::vector<ScreenRect> monitors();
  std::vector<std::string> log_lines_with(std::string_view prefix);
  AppContext& app() { return app_; }
  TestApp& doubles() { return doubles_; }

 private:
  std::vector<std::string> log_messages();

  TempDir data_;
  TestApp doubles_;
  DesktopFacilities facilities_;
  AppContext app_;
  LastMonitorTopology topology_;
};

// What the screen shows at (x, y): the root window with every window on it.
std::optional<Rgb> screen_pixel(const std::string& display, int x, int y);

// The largest difference of one channel.
int colour_distance(const Rgb& a, const Rgb& b);

// Reads (x, y) until it shows `want` or the patience runs out; the last
// colour seen.
std::optional<Rgb> wait_for_colour(const std::string& display, int x, int y, const Rgb& want,
                                   std::chrono::seconds patience);

// Each monitor shows the picture put on it last; then the root window is
// painted over, and the monitors `drawn_by_desktop` names still show it (the
// desktop drew it), the others the probe's colour.
void expect_shown(GuestWallpaperRun& run, const std::string& display, const std::string& what,
                  const std::map<std::string, bool>& drawn_by_desktop);

// One look at a screen: the colour at (x, y), in the screen's coordinates.
using ScreenLook = std::function<std::optional<Rgb>(int x, int y)>;

// Each monitor shows the picture put on it last in its own place: at four
// points across its middle row, the screen has the colour the picture has
// there. `look` takes a fresh look at the screen (none when it cannot), until
// every point matches or the patience runs out.
void expect_pictures_in_place(GuestWallpaperRun& run, const std::string& what,
                              const std::function<std::optional<ScreenLook>()>& look);

// A fresh look at an X display's screen, for expect_pictures_in_place.
std::function<std::optional<ScreenLook>()> x_screen(const std::string& display);

// Paints the root window one plain colour (xsetroot -solid), over whatever
// pixmap it held: what still shows another colour is drawn by the desktop.
void paint_root(const std::string& display, const std::string& colour);

}  // namespace tovanel::testing
