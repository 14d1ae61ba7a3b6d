/*
 * Brings up Wayland compositors with no real screen for the tests and reads back what they show. A
 * start function launches its compositor, waits for the socket to appear in the session's runtime
 * folder, and then puts WAYLAND_DISPLAY into the session, so it has to run before programs or
 * screenshots that need the display. The screenshot functions write a picture file and report
 * success as a bool; the checks decode that file and compare pixels. grim gets the session's
 * environment, while the KWin and GNOME screenshots go over this process's own session bus, which
 * must already be the compositor's.
 */
#include "desktops/wayland_screen.hpp"
#include "common/result.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/unique_fd.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/png_encoder.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/mutter_monitors.hpp"
#include "platform/idle_time.hpp"

namespace tovanel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The constructor puts the real path in place of @SOCKET@. The policy has to be spelled out
// because a bus of type "system" otherwise refuses to let programs own names or send method calls
// freely.
constexpr const char* kSystemBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The colour at one point of a picture file, or nothing when the file can't be decoded or the
// point lies outside it. Callers can therefore treat a missing screenshot and a missing monitor
// alike.
std::optional<Rgb> pixel_of(const fs::path& file, int x, int y) {
  const auto decoded = decode_image_file(file);
  if (!decoded || x < 0 || y < 0 || std::uint32_t(x) >= decoded->width ||
      std::uint32_t(y) >= decoded->height) {
    return std::nullopt;
  }
  const RgbImage rgb = to_rgb(*decoded);
  // Rows are packed without padding, three bytes a pixel. In a picture 3200 wide, the point (960,
  // 540) starts at (540 * 3200 + 960) * 3 = 5186880.
  const std::size_t at = (std::size_t(y) * rgb.width + std::size_t(x)) * 3;
  return Rgb{rgb.pixels[at], rgb.pixels[at + 1], rgb.pixels[at + 2]};
}

}  // namespace

// The configuration must be on disk before the daemon starts, as it names the socket to listen on.
// folder_ is declared before daemon_, so the daemon's handle is destroyed first and the socket's
// folder after it.
PrivateSystemBus::PrivateSystemBus() {
  const fs::path socket = folder_.path() / "system_bus_socket";
  std::string config = kSystemBusConfig;
  // 8 is the length of "@SOCKET@".
  config.replace(config.find("@SOCKET@"), 8, socket.string());
  write_file(folder_.path() / "system.conf", config);
  daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "dbus-daemon", "--config-file=" + (folder_.path() / "system.conf").string(), "--nofork",
      "--print-address"});
  // --print-address makes the daemon write its address as a line once it listens, so reading that
  // line also waits for the bus to be ready. No line within 10 s leaves the address empty, which
  // start_headless_gnome_shell checks.
  address_ = daemon_->read_line(10s).value_or("");
}

// Polls ten times a second and looks at least once, even with no patience. If several names match,
// the one the directory lists first is returned, in no set order.
std::optional<fs::path> wait_for_entry(const fs::path& folder, const std::string& prefix,
                                       std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    // A folder that doesn't exist yet gives an empty listing instead of an exception, so the wait
    // also covers its creation.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      // A Wayland display "wayland-1" has "wayland-1.lock" beside it, which the prefix alone would
      // match too.
      if (name.starts_with(prefix) && !name.ends_with(".lock")) return entry.path();
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// Retakes the screenshot until all monitors match in the same shot, then judges the last shot
// monitor by monitor. The expected colours are read once, so a wallpaper applied during the wait
// is not taken into account.
void expect_shown_in_screenshots(GuestWallpaperRun& run, const std::string& what,
                                 const std::function<bool(const fs::path&)>& shoot) {
  TempDir shots;
  const auto colours = run.last_applied_colours();
  const auto monitors = run.monitors();
  ASSERT_FALSE(monitors.empty()) << what;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::map<std::string, std::optional<Rgb>> seen;
  for (int attempt = 0;; ++attempt) {
    // A new name for each attempt: when a shot fails and writes nothing, pixel_of finds no file
    // rather than the previous picture.
    const fs::path file = shots.path() / ("shot-" + std::to_string(attempt) + ".png");
    bool all = shoot(file);
    for (const auto& monitor : monitors) {
      // The middle in coordinates of the whole screen: a 1280x1024 monitor at 1920,0 is probed at
      // 2560,512.
      seen[monitor.device_path] =
          pixel_of(file, monitor.left + monitor.width / 2, monitor.top + monitor.height / 2);
      const auto want = colours.find(monitor.device_path);
      // The order matters: the entry and the pixel are tested before colour_distance dereferences
      // them.
      all = all && want != colours.end() && seen[monitor.device_path] &&
            colour_distance(*seen[monitor.device_path], want->second) <= 12;
    }
    // Tested after the shot, so at least one is taken and the last one still counts when it ends
    // past the deadline.
    if (all || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(500ms);
  }
  for (const auto& monitor : monitors) {
    SCOPED_TRACE(what + " on " + monitor.device_path);
    ASSERT_TRUE(colours.contains(monitor.device_path));
    ASSERT_TRUE(seen[monitor.device_path]) << "no screenshot";
    EXPECT_LE(colour_distance(*seen[monitor.device_path], colours.at(monitor.device_path)), 12)
        << ::testing::PrintToString(*seen[monitor.device_path]) << " for "
        << ::testing::PrintToString(colours.at(monitor.device_path));
  }
}

Result<void, std::string> start_headless_sway(DesktopSession& session,
                                              const std::string& background) {
  if (session.bus_address().empty()) return std::unexpected(std::string("no session bus"));
  const fs::path config = session.home() / "sway.config";
  // The first output is made at start, the second one asked for below.
  write_file(config, "output HEADLESS-1 mode 1920x1080 position 0 0 bg " + background +
                         " solid_color\n"
                         "output HEADLESS-2 mode 1280x1024 position 1920 0 bg " +
                         background + " solid_color\nxwayland disable\n");
  // Readable by others, since sway may run as a user other than the one who wrote the file.
  fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  // wlroots reads these three: outputs without hardware, drawing on the CPU, and no failure when
  // there are no input devices.
  session.set_variable("WLR_BACKENDS", "headless");
  session.set_variable("WLR_RENDERER", "pixman");
  session.set_variable("WLR_LIBINPUT_NO_DEVICES", "1");
  session.set_variable("PATH", "/usr/local/bin:/usr/bin:/bin");
  session.start({"sway", "-c", config.string()});
  const fs::path runtime = session.home() / "runtime";
  // sway puts its user and process ids into this name and picks the display's number itself, so
  // both sockets are found by prefix.
  const auto ipc = wait_for_entry(runtime, "sway-ipc.", 60s);
  if (!ipc) return std::unexpected(std::string("sway did not start"));
  const auto display = wait_for_entry(runtime, "wayland-", 60s);
  if (!display) return std::unexpected(std::string("sway made no Wayland display"));
  session.set_variable("SWAYSOCK", ipc->string());
  // Clients look a bare display name up in the runtime folder, whereas SWAYSOCK takes the full
  // path.
  session.set_variable("WAYLAND_DISPLAY", display->filename().string());
  if (session.run({"swaymsg", "-s", ipc->string(), "create_output"}) != 0) {
    return std::unexpected(std::string("sway made no second output"));
  }
  return {};
}

// `input` must be callable when `periods` is above 1, as calling an empty std::function throws.
// The clock and the counter it reads are declared before the idle source and so outlive it.
void expect_idle_counted_from_each_notice(const fs::path& socket, int periods,
                                          const std::function<bool()>& input) {
  constexpr std::chrono::milliseconds kNotice = 1s;
  // Atomic, so that the clock can be read on another thread than the one that moves it.
  std::atomic<std::int64_t> moved_ms = 0;
  const auto start = std::chrono::steady_clock::now();
  auto idle = make_wayland_idle_time(
      socket.string(), [&] { return start + std::chrono::milliseconds(moved_ms.load()); }, kNotice);
  ASSERT_NE(idle, nullptr) << "no idle notifications on " << socket;
  for (int period = 1; period <= periods; ++period) {
    SCOPED_TRACE("idle period " + std::to_string(period));
    // Waits out the input's own end of the period before this one's notice;
    // the clock stands still, so a notice counted as it came reads the notice.
    for (;;) {
      ASSERT_TRUE(idle->wait(60s, {})) << "no notice heard while waiting";
      const auto heard = idle->idle();
      ASSERT_TRUE(heard);
      // Zero means the seat is in use, so this wake was not the new period's notice.
      if (*heard == 0ms) continue;
      ASSERT_EQ(*heard, kNotice);
      break;
    }
    // The notice was counted at 1 s of idle time, so 100 s later the reading must be 101 s. A
    // source that started counting only at this reading would still say 1 s. Later periods keep
    // the moved clock and must begin at 1 s again.
    moved_ms += 100'000;
    EXPECT_EQ(idle->idle(), 100s + kNotice);
    if (period < periods) {
      ASSERT_TRUE(input()) << "no input";
    }
  }
}

// The session's environment chooses the compositor, so WAYLAND_DISPLAY must be set in it already.
bool grim_screenshot(const DesktopSession& session, const fs::path& file) {
  ChildProcess grim({"grim", file.string()}, session.environment());
  return grim.wait(30s) == 0;
}

// Passes KWin the write end of a pipe, collects the raw pixels on a second thread, and turns them
// into a PNG with the size and format given in the reply.
bool kwin_screenshot(const fs::path& file) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    g_object_unref(bus);
    return false;
  }
  UniqueFd read_end(ends[0]);
  // KWin writes the pixels to the pipe as it replies: read them meanwhile.
  std::string bytes;
  // A pipe holds far less than a picture: two 800x600 outputs make 1600 * 600 * 4 = 3840000 bytes.
  // With nobody reading, the writer would stall on a full pipe.
  std::thread reader([&] {
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(read_end.get(), chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, std::size_t(got));
    }
  });
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the write end
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  // The 0 is an index into `fds`, not a descriptor. The call consumes the floating parameters, and
  // an empty options dictionary leaves KWin its defaults.
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
      "CaptureWorkspace", g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NONE, 30000, fds, nullptr, nullptr, nullptr);
  g_object_unref(fds);  // closes this process's write end: the read ends with KWin's
  // Joined before any return, since destroying a running std::thread ends the process, and before
  // `bytes` is used here, which the reader fills without a lock.
  reader.join();
  g_object_unref(bus);
  if (reply == nullptr) return false;
  // A lookup that finds nothing leaves its variable alone, so a missing width or format stays 0
  // and is refused below.
  std::uint32_t width = 0, height = 0, stride = 0, format = 0;
  GVariant* results = g_variant_get_child_value(reply, 0);
  g_variant_lookup(results, "width", "u", &width);
  g_variant_lookup(results, "height", "u", &height);
  g_variant_lookup(results, "stride", "u", &stride);
  g_variant_lookup(results, "format", "u", &format);
  g_variant_unref(results);
  g_variant_unref(reply);
  // QImage::Format_ARGB32_Premultiplied, opaque here: B, G, R, A in memory.
  constexpr std::uint32_t kArgb32Premultiplied = 6;
  // Refuses a picture cut short: at a stride of 6400 and 600 rows, at least 3840000 bytes must
  // have come.
  if (format != kArgb32Premultiplied || width == 0 || bytes.size() < std::size_t{stride} * height) {
    return false;
  }
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = PixelLayout::Rgb8;
  image.pixels.resize(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Source rows are `stride` bytes apart and may end in padding; the target's are packed. With
      // width 1600 and stride 6400, pixel (1, 2) goes from byte 12804 to byte 9603.
      const char* from = bytes.data() + std::size_t{y} * stride + std::size_t{x} * 4;
      std::byte* to = image.pixels.data() + (std::size_t{y} * width + x) * 3;
      // Turns B, G, R into R, G, B and drops alpha; opaque pixels need no division to undo the
      // premultiplying.
      to[0] = std::byte(from[2]);
      to[1] = std::byte(from[1]);
      to[2] = std::byte(from[0]);
    }
  }
  return write_png_file(image, file).has_value();
}

std::function<std::optional<ScreenLook>()> screenshot_looks(
    std::function<bool(const fs::path&)> shoot) {
  // Shared because std::function copies its callable: the copies use one folder, which lasts as
  // long as any of them.
  auto shots = std::make_shared<TempDir>();
  return [shots, shoot = std::move(shoot)]() -> std::optional<ScreenLook> {
    const fs::path file = shots->path() / "look.png";
    if (!shoot(file)) return std::nullopt;
    const auto decoded = decode_image_file(file);
    if (!decoded) return std::nullopt;
    // Each look owns its decoded pixels, so the next shot can overwrite look.png without changing
    // looks already handed out.
    auto rgb = std::make_shared<RgbImage>(to_rgb(*decoded));
    return ScreenLook([rgb](int x, int y) -> std::optional<Rgb> {
      if (x < 0 || y < 0 || std::uint32_t(x) >= rgb->width || std::uint32_t(y) >= rgb->height) {
        return std::nullopt;
      }
      const std::size_t at = (std::size_t(y) * rgb->width + std::size_t(x)) * 3;
      return Rgb{rgb->pixels[at], rgb->pixels[at + 1], rgb->pixels[at + 2]};
    });
  };
}

Result<void, std::string> start_headless_kwin(DesktopSession& session, const std::string& socket,
                                              int outputs) {
  if (session.bus_address().empty()) return std::unexpected(std::string("no session bus"));
  const fs::path kwin = session.home() / "kwin_wayland";
  std::error_code error;
  if (!fs::copy_file("/usr/bin/kwin_wayland", kwin, fs::copy_options::overwrite_existing, error)) {
    return std::unexpected("cannot copy kwin_wayland: " + error.message());
  }
  session.set_variable("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1");
  session.start({kwin.string(), "--virtual", "--output-count", std::to_string(outputs), "--width",
                 "800", "--height", "600", "--socket", socket});
  if (!wait_for_entry(session.home() / "runtime", socket, 120s)) {
    return std::unexpected(std::string("KWin made no Wayland display"));
  }
  // Set only now, for the programs that come after KWin, not for KWin itself.
  session.set_variable("WAYLAND_DISPLAY", socket);
  session.set_variable("QT_QPA_PLATFORM", "wayland");
  // The bus is already running and doesn't see the session's later variables; this hands them to
  // the services it starts from here on.
  if (session.run({"dbus-update-activation-environment", "WAYLAND_DISPLAY=" + socket,
                   "QT_QPA_PLATFORM=wayland"}) != 0) {
    return std::unexpected(std::string("the bus did not take KWin's display"));
  }
  return {};
}

// A failed assertion only leaves this function, so callers have to check HasFatalFailure before
// going on.
void start_headless_gnome_shell(DesktopSession& session, const PrivateSystemBus& system_bus) {
  ASSERT_FALSE(system_bus.address().empty()) << "no system bus";
  ASSERT_FALSE(session.bus_address().empty());
  session.set_variable("DBUS_SYSTEM_BUS_ADDRESS", system_bus.address());
  session.start({"gnome-shell", "--wayland", "--headless", "--no-x11", "--virtual-monitor",
                 "1920x1080", "--virtual-monitor", "1280x1024", "--wayland-display",
                 "tovanel-wayland"});
  ASSERT_TRUE(wait_for_entry(session.home() / "runtime", "tovanel-wayland", 60s))
      << "gnome-shell made no Wayland display";
  // The display configuration answers once the monitors are laid out.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto listed = list_mutter_monitors(session.bus_address());
    // An error from the listing counts as not ready yet, and the next round asks again.
    if (listed && listed->size() == 2) break;
    std::this_thread::sleep_for(200ms);
  }
  session.set_variable("WAYLAND_DISPLAY", "tovanel-wayland");
}

// The three calls share one connection, because the shell checks that the caller of Screenshot is
// the one owning the name. Each step runs only if the one before was answered.
bool gnome_shell_screenshot(const fs::path& file) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  const auto call = [bus](const char* destination, const char* path, const char* interface,
                          const char* method, GVariant* parameters) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    // Only whether an answer came is kept; what the reply says is dropped.
    return reply != nullptr;
  };
  // Owning the name twice is no error.
  bool taken = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "RequestName", g_variant_new("(su)", "org.gnome.Screenshot", 4u));
  // The overview the shell starts in shows the background only in part.
  taken =
      taken && call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive",
                                  g_variant_new_boolean(FALSE)));
  const bool shot = taken && call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                  "org.gnome.Shell.Screenshot", "Screenshot",
                                  g_variant_new("(bbs)", FALSE, FALSE, file.c_str()));
  g_object_unref(bus);
  // As the reply's own success flag is not read, the file's presence is checked as well.
  return shot && fs::exists(file);
}

}  // namespace tovanel::testing
