/*
 * Fills a folder with photos of known colours, has the wallpaper job and the rotation tick put
 * them on the monitors, and compares the result with the screen. The wallpaper log links the two
 * sides: the job and the tick leave a line for each monitor they put a picture on, the file named
 * there is decoded for the colour to expect, and the display is polled until it shows that colour.
 * So select_guest_folder comes first, then set_wallpaper or tick, and only then the checks, which
 * need an applied picture for each monitor.
 */
#include "desktops/guest_wallpaper_run.hpp"
#include "common/result.hpp"

#include <cstdio>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include "app/desktop_log.hpp"
#include "auth/sign_in.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/png_encoder.hpp"
#include "local_folder/local_folder_groups.hpp"
#include "platform/desktop/cover_image.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"

#include "support/child_process.hpp"
#include "support/image_fixtures.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/selection_commands.hpp"
#include "wallpaper/wallpaper_job.hpp"

// After every other header: Xlib's names are plain macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovanel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Far apart from each other and from the probe colour of paint_root.
const std::pair<const char*, Rgb> kPhotos[] = {
    {"red.png", {220, 30, 40}},
    {"blue.png", {20, 60, 210}},
    {"yellow.png", {230, 200, 30}},
};
// The right half of a halved photo.
constexpr Rgb kOtherHalf{30, 200, 90};

// Columns below width / 2 take `left`, the rest kOtherHalf: at a width of 160, columns 0 to 79
// have the photo's own colour. Pixels are packed row by row, three bytes each. A file that cannot
// be written throws rather than leave the folder a photo short.
void write_halved_png(const fs::path& path, int width, int height, const Rgb& left) {
  DecodedImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.layout = PixelLayout::Rgb8;
  image.pixels.resize(image.width * image.height * 3);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgb& colour = x < image.width / 2 ? left : kOtherHalf;
      for (std::size_t c = 0; c < 3; ++c) {
        image.pixels[(std::size_t{y} * image.width + x) * 3 + c] = std::byte{colour[c]};
      }
    }
  }
  if (!write_png_file(image, path)) throw std::runtime_error("cannot write " + path.string());
}

// No value for a point outside the image. Inside it the offset is (y * width + x) * 3, so in a
// picture 160 wide the point (2, 1) starts at byte 486.
std::optional<Rgb> pixel_at(const RgbImage& rgb, int x, int y) {
  if (x < 0 || y < 0 || std::uint32_t(x) >= rgb.width || std::uint32_t(y) >= rgb.height) {
    return std::nullopt;
  }
  const std::size_t at = (std::size_t(y) * rgb.width + std::size_t(x)) * 3;
  return Rgb{rgb.pixels[at], rgb.pixels[at + 1], rgb.pixels[at + 2]};
}

}  // namespace

// Relies on the order in which the members are declared: data_ and doubles_ exist before
// facilities_ is made from them, and app_ comes last because it gets plain pointers to what
// facilities_ owns.
GuestWallpaperRun::GuestWallpaperRun(const DesktopSession& session)
    : facilities_([&] {
        for (const auto& [key, value] : session.environment()) doubles_.env.set(key, value);
        // Set after the session's variables, so that it wins over an APPDATA among them and points
        // into the run's own temporary folder.
        doubles_.env.set("APPDATA", data_.path().string());
        return make_desktop_facilities(
            doubles_.env, data_.path() / "desktop",
            wallpaper_log_for_desktop(doubles_.env, doubles_.package, doubles_.clock));
      }()),
      app_(doubles_.context_with({.desktop = facilities_.wallpaper.get(),
                                  .lock_screen = facilities_.lock_screen.get()})) {}

Result<void, std::string> GuestWallpaperRun::select_guest_folder(GuestPhotos kind) {
  if (auto guest = enter_guest_mode(app_); !guest) {
    return std::unexpected(text(guest.error()));
  }
  {
    // The guard lives only in this block, so the state is unlocked again before app_ is handed to
    // the calls below.
    auto state = app_.state.bootstrap->lock();
    if (!state) return std::unexpected(std::string("state lock"));
    (*state)->settings.lockscreen_enabled = true;
  }
  const fs::path folder = data_.path() / "Pictures";
  fs::create_directories(folder);
  // Landscape, as the monitors, so each fills its monitor's middle; of other
  // sizes, so no two share a rendered file.
  int width = 160;
  // The sizes come out as 160x120, 200x150 and 240x180.
  for (const auto& [name, colour] : kPhotos) {
    if (kind == GuestPhotos::Halved) {
      write_halved_png(folder / name, width, width * 3 / 4, colour);
    } else {
      write_solid_png(folder / name, width, width * 3 / 4, colour);
    }
    width += 40;
  }
  auto group = add_local_folder_group(app_, folder.string(), "x");
  if (!group) return std::unexpected(std::string(group.error().code()));
  const auto dirs = app_data_dirs(app_.env, app_.package);
  if (!dirs) return std::unexpected(dirs.error());
  auto photos = fetch_photo_page(app_.database, *dirs, kGuestUserId, 0, kAllPhotosLimit,
                                 std::vector<std::string>{group->group_id});
  if (!photos) return std::unexpected(photos.error());
  std::vector<std::string> ids;
  for (const auto& photo : photos->photos) ids.push_back(photo.photo_id);
  // Any other number of photos than were written stops the run here, so the selection saved below
  // is the whole folder.
  if (ids.size() != std::size(kPhotos)) {
    return std::unexpected(fmt::format("{} photos in the folder's group", ids.size()));
  }
  if (auto saved = save_group_selected_photos(app_, group->group_id, ids, std::nullopt); !saved) {
    return std::unexpected(std::string(saved.error().code()));
  }
  return {};
}

Result<std::vector<std::string>, std::string> GuestWallpaperRun::set_wallpaper() {
  auto result = tovanel::set_wallpaper(app_, std::nullopt);
  if (!result) return std::unexpected(text(result.error()));
  return result->skipped_images;
}

// Holds the job lock until the tick has returned. Every tick of a run is given the same topology_,
// which is why it is a member and not a local.
Result<void, std::string> GuestWallpaperRun::tick() {
  auto job_lock = app_.state.wallpaper_job_lock->lock();
  if (!job_lock) return std::unexpected(std::string("job lock"));
  auto ticked = auto_wallpaper_tick(app_, topology_);
  if (!ticked) return std::unexpected(text(ticked.error()));
  return {};
}

// The members are destroyed only after this body, so the log under data_ can still be read here.
GuestWallpaperRun::~GuestWallpaperRun() {
  if (!::testing::Test::HasFailure()) return;
  std::fprintf(stderr, "The wallpaper log of this run:\n");
  for (const auto& line : log_messages()) std::fprintf(stderr, "  %s\n", line.c_str());
}

// Reads the log file afresh on each call. No data folders or no log file yet gives an empty list,
// not an error.
std::vector<std::string> GuestWallpaperRun::log_messages() {
  std::vector<std::string> messages;
  const auto dirs = app_data_dirs(app_.env, app_.package);
  if (!dirs || !fs::exists(dirs->logs / "wallpaper.log")) return messages;
  std::istringstream lines(read_file(dirs->logs / "wallpaper.log"));
  for (std::string line; std::getline(lines, line);) {
    // Drops the line's head up to the first "] ", so that callers can match on how the message
    // itself starts: "[a] b=1" becomes "b=1".
    messages.push_back(line.substr(line.find("] ") + 2));
  }
  return messages;
}

std::vector<std::string> GuestWallpaperRun::log_lines_with(std::string_view prefix) {
  std::vector<std::string> found;
  for (auto& line : log_messages()) {
    if (line.starts_with(prefix)) found.push_back(std::move(line));
  }
  return found;
}

// Goes through the log from oldest to newest and lets a later line replace an earlier one for the
// same device, so after a job and a tick the tick's picture is the one left.
std::map<std::string, fs::path> GuestWallpaperRun::last_applied_pictures() {
  std::map<std::string, fs::path> pictures;
  for (const auto& line : log_messages()) {
    // The job's and the tick's line for each monitor they put a picture on.
    const bool applied = line.starts_with("wallpaper_stage=windows_apply_monitor_start ") ||
                         line.starts_with("wallpaper_stage=windows_apply_cached_monitor_start ");
    if (!applied) continue;
    const auto monitor = line.find(" monitor=");
    const auto image = line.find(" image_path=");
    if (monitor == std::string::npos || image == std::string::npos) continue;
    // 9 and 12 are the lengths of " monitor=" and " image_path=". The device ends at the next
    // space, while the path runs to the end of the line and so may hold spaces itself: "
    // monitor=xrandr:DUMMY0 image_path=/a b.png" gives "xrandr:DUMMY0" and "/a b.png".
    const std::string device = line.substr(monitor + 9, line.find(' ', monitor + 9) - monitor - 9);
    pictures[device] = line.substr(image + 12);
  }
  return pictures;
}

// A picture that cannot be decoded leaves its device out of the map, which expect_shown then
// reports as a monitor without a colour.
std::map<std::string, Rgb> GuestWallpaperRun::last_applied_colours() {
  std::map<std::string, Rgb> colours;
  for (const auto& [device, picture] : last_applied_pictures()) {
    const auto decoded = decode_image_file(picture);
    if (!decoded) continue;
    const RgbImage rgb = to_rgb(*decoded);
    if (auto middle = pixel_at(rgb, int(rgb.width / 2), int(rgb.height / 2))) {
      colours[device] = *middle;
    }
  }
  return colours;
}

std::vector<ScreenRect> GuestWallpaperRun::monitors() {
  std::vector<ScreenRect> rects;
  auto found = load_monitor_inventory(app_);
  if (!found) return rects;
  for (const auto& m : *found) {
    rects.push_back(
        {m.device_path, m.left, m.top, static_cast<int>(m.width), static_cast<int>(m.height)});
  }
  return rects;
}

// Opens a connection of its own for each pixel and closes it again, so no state is kept between
// reads. The point must lie on the screen, as XGetImage answers one outside the root window with
// an X error.
std::optional<Rgb> screen_pixel(const std::string& display, int x, int y) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return std::nullopt;
  std::optional<Rgb> colour;
  if (XImage* shot = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
    const unsigned long pixel = XGetPixel(shot, 0, 0);
    const Visual* visual = DefaultVisual(d, DefaultScreen(d));
    // The shifts fit a visual with eight bits a channel, red on top and blue lowest: the pixel
    // 0xDC1E28 becomes {220, 30, 40}.
    colour = Rgb{static_cast<std::uint8_t>((pixel & visual->red_mask) >> 16),
                 static_cast<std::uint8_t>((pixel & visual->green_mask) >> 8),
                 static_cast<std::uint8_t>(pixel & visual->blue_mask)};
    XDestroyImage(shot);
  }
  XCloseDisplay(d);
  return colour;
}

// The channels are widened to int before subtracting, so the difference may be negative: {220, 30,
// 40} against {210, 33, 40} gives 10.
int colour_distance(const Rgb& a, const Rgb& b) {
  int largest = 0;
  for (std::size_t i = 0; i < 3; ++i) largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  return largest;
}

// Reads at least once, even with no patience left. At the deadline it returns the last reading
// though it does not match, or none if that read failed, so callers must compare again; they use
// the same limit of 12.
std::optional<Rgb> wait_for_colour(const std::string& display, int x, int y, const Rgb& want,
                                   std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::optional<Rgb> seen;
  do {
    seen = screen_pixel(display, x, y);
    if (seen && colour_distance(*seen, want) <= 12) return seen;
    std::this_thread::sleep_for(200ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return seen;
}

// Works in two passes whose order matters: the first accepts the photo from whoever drew it, the
// second paints the root window and so tells the desktop's own drawing from a root pixmap. Each
// monitor is judged by its middle, so one of 800x600 at left 800, top 0 is read at (1200, 300).
// `drawn_by_desktop` must name every monitor, since at() throws for one it lacks.
void expect_shown(GuestWallpaperRun& run, const std::string& display, const std::string& what,
                  const std::map<std::string, bool>& drawn_by_desktop) {
  constexpr auto kPatience = 60s;
  // Unlike every photo.
  constexpr Rgb kProbe{255, 0, 255};
  const auto colours = run.last_applied_colours();
  for (const auto& monitor : run.monitors()) {
    SCOPED_TRACE(what + " on " + monitor.device_path);
    ASSERT_TRUE(colours.contains(monitor.device_path));
    const Rgb want = colours.at(monitor.device_path);
    const int x = monitor.left + monitor.width / 2;
    const int y = monitor.top + monitor.height / 2;
    const auto seen = wait_for_colour(display, x, y, want, kPatience);
    ASSERT_TRUE(seen);
    EXPECT_LE(colour_distance(*seen, want), 12) << ::testing::PrintToString(*seen);
  }
  // The photo seen above may be the root window's: a desktop that lays its
  // own window out anew after a monitor change (caja) draws over the probe
  // once it has, however long a loaded machine takes to get there.
  paint_root(display, "#ff00ff");
  for (const auto& monitor : run.monitors()) {
    SCOPED_TRACE(what + " on " + monitor.device_path + " over a painted root window");
    const Rgb want = drawn_by_desktop.at(monitor.device_path)
                         ? run.last_applied_colours().at(monitor.device_path)
                         : kProbe;
    const auto seen = wait_for_colour(display, monitor.left + monitor.width / 2,
                                      monitor.top + monitor.height / 2, want, kPatience);
    ASSERT_TRUE(seen);
    EXPECT_LE(colour_distance(*seen, want), 12) << ::testing::PrintToString(*seen);
  }
}

// Collects all the expected points first, then polls the screen for them together, so that the
// patience is shared and not spent anew on each monitor.
void expect_pictures_in_place(GuestWallpaperRun& run, const std::string& what,
                              const std::function<std::optional<ScreenLook>()>& look) {
  struct Point {
    std::string device;
    int x, y;
    Rgb want;
  };
  std::vector<Point> points;
  const auto pictures = run.last_applied_pictures();
  for (const auto& monitor : run.monitors()) {
    SCOPED_TRACE(what + " on " + monitor.device_path);
    ASSERT_TRUE(pictures.contains(monitor.device_path));
    const auto decoded = decode_image_file(pictures.at(monitor.device_path));
    ASSERT_TRUE(decoded) << pictures.at(monitor.device_path);
    const RgbImage rgb = to_rgb(*decoded);
    // With the file exactly as large as the monitor, a pixel of the picture and its offset on the
    // monitor are the same (x, y), and pixel_at below has a value to dereference.
    ASSERT_EQ(rgb.width, std::uint32_t(monitor.width));
    ASSERT_EQ(rgb.height, std::uint32_t(monitor.height));
    // Clear of the middle, where a halved photo changes colour.
    for (const int eighth : {1, 3, 5, 7}) {
      // On a monitor 800 wide these are columns 100, 300, 500 and 700, two on either side of the
      // change at 400.
      const int x = monitor.width * eighth / 8;
      const int y = monitor.height / 2;
      points.push_back(
          {monitor.device_path, monitor.left + x, monitor.top + y, *pixel_at(rgb, x, y)});
    }
  }
  constexpr auto kPatience = 60s;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::vector<std::optional<Rgb>> seen(points.size());
  for (;;) {
    // All points must match within one round; a match from an earlier round does not count.
    bool all = true;
    if (const auto screen = look()) {
      for (std::size_t i = 0; i < points.size(); ++i) {
        // Read even after another point has failed, so that the report below has a current colour
        // for each point.
        seen[i] = (*screen)(points[i].x, points[i].y);
        all = all && seen[i] && colour_distance(*seen[i], points[i].want) <= 12;
      }
    } else {
      // `seen` keeps the colours of the last look that worked; if none did, its entries stay empty
      // and the report says the screen could not be read.
      all = false;
    }
    if (all || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(500ms);
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(
        fmt::format("{} on {} at ({}, {})", what, points[i].device, points[i].x, points[i].y));
    ASSERT_TRUE(seen[i]) << "the screen could not be read";
    EXPECT_LE(colour_distance(*seen[i], points[i].want), 12)
        << ::testing::PrintToString(*seen[i]) << " for "
        << ::testing::PrintToString(points[i].want);
  }
}

// The display's name is copied into both lambdas, so they may outlive the argument. This look is
// never refused as a whole: a display that cannot be opened shows up as points without a colour.
// Pixels are fetched one by one when asked for, not from one snapshot.
std::function<std::optional<ScreenLook>()> x_screen(const std::string& display) {
  return [display]() -> std::optional<ScreenLook> {
    return ScreenLook([display](int x, int y) { return screen_pixel(display, x, y); });
  };
}

// Waits up to 30 seconds for xsetroot to end, so that the caller's next reads do not race with the
// painting.
void paint_root(const std::string& display, const std::string& colour) {
  ChildProcess paint({"xsetroot", "-solid", colour}, {{"DISPLAY", display}});
  paint.wait(30s);
}

}  // namespace tovanel::testing
