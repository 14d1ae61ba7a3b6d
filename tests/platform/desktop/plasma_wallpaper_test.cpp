// KDE Plasma's pictures, screen by screen: the scripts reach a fake
// plasmashell on a private session bus that runs them under Node against a
// stub of Plasma's scripting objects, one desktop per screen.
#include "platform/desktop/plasma_wallpaper.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "fakes/recording_desktop.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/gsettings.hpp"
#include "support/child_process.hpp"
#include "support/image_fixtures.hpp"
#include "support/private_bus.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests how pictures for monitors become scripts for a Plasma shell, and what is reported when
// screens and monitors do not line up. A fake shell thread takes the plasmashell name on a private
// bus and hands each script to an answer function. The fixture's answer runs the script under Node
// between stub objects, returns what it printed and keeps what each desktop was given. Tests then
// read the picture files named there and compare colours or bytes. A shell must be started before
// a wallpaper is applied, except where its absence is the point.
constexpr const char* kIntrospection =
    "<node><interface name='org.kde.PlasmaShell'><method name='evaluateScript'>"
    "<arg type='s' name='script' direction='in'/><arg type='s' direction='out'/>"
    "</method></interface></node>";

// org.kde.plasmashell on its own thread and main loop, keeping every script.
class FakePlasmaShell {
 public:
  // Returns only once the thread has asked for the bus name and knows the outcome, so a test can
  // check owned() at once. The promise is moved into the thread, and setting it there is why the
  // lambda is mutable.
  explicit FakePlasmaShell(const std::string& address) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, ready = std::move(ready)]() mutable {
      GMainContext* context = g_main_context_new();
      // GDBus delivers calls for an object on the thread-default context of the thread that
      // registered it, so the context has to be pushed before the registration for this thread's
      // loop to serve them.
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable{
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            const gchar* script = nullptr;
            g_variant_get(parameters, "(&s)", &script);
            auto* shell = static_cast<FakePlasmaShell*>(self);
            // The lock is held while the answer runs, so an answer function must not call back
            // into this object: the mutex is not recursive.
            const std::lock_guard lock(shell->mutex_);
            shell->scripts_.emplace_back(script);
            const std::string printed = shell->answer_ ? shell->answer_(script) : "";
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(s)", printed.c_str()));
          },
          nullptr,
          nullptr,
          {}};
      bool owned = false;
      if (connection && node) {
        // The object is registered before the name is requested, so whoever finds the name on the
        // bus also finds the object.
        g_dbus_connection_register_object(connection, "/PlasmaShell", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.kde.plasmashell", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        owned = reply != nullptr;
        if (reply) g_variant_unref(reply);
      }
      ready.set_value(owned);
      // The destructor quits the loop only when the name was owned, so without it the loop must
      // not be entered; the thread goes straight to its cleanup.
      if (owned) g_main_loop_run(loop_);
      if (node) g_dbus_node_info_unref(node);
      if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
      }
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    owned_ = started.get();
  }
  ~FakePlasmaShell() {
    // The thread is joined whether or not the loop ran, because destroying a joinable thread ends
    // the program.
    if (owned_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool owned() const { return owned_; }
  // What evaluateScript answers from now on: what `answer` makes of the script.
  void answer(std::function<std::string(const std::string&)> answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<std::string> scripts() const {
    const std::lock_guard lock(mutex_);
    return scripts_;
  }

 private:
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  bool owned_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  std::function<std::string(const std::string&)> answer_;
};

struct Screen {
  int x, y, width, height;
};

// What a script did to a stub of Plasma's scripting objects, one desktop per
// screen: each desktop's line (its plugin and what it was given, as JSON),
// then what the script printed.
struct StubRun {
  std::vector<std::string> desktops;
  std::string printed;
};

// Runs `script` under Node against one Plasma desktop per screen; "called"
// is printed if the script reached anything but the stub's own functions.
StubRun run_in_stub(const std::string& script, const fs::path& folder,
                    const std::vector<Screen>& screens) {
  // Builds a JavaScript array literal; a size above 1 means something already follows the opening
  // bracket, so a comma is due. The doubled braces are fmt's escape for single ones.
  std::string geometry = "[";
  for (const auto& s : screens) {
    if (geometry.size() > 1) geometry += ", ";
    geometry += fmt::format("{{x: {}, y: {}, width: {}, height: {}}}", s.x, s.y, s.width, s.height);
  }
  geometry += "]";
  const fs::path file = folder / "plasma-stub.js";
  std::ofstream out(file, std::ios::binary);
  out << "var geometry = " << geometry << ";\n"
      << R"(
var made = geometry.map(function (g, screen) {
  return {screen: screen, wallpaperPlugin: "", currentConfigGroup: [], images: [],
          writeConfig: function (key, value) { this.images.push(this.currentConfigGroup.join("/") + " " + key + "=" + value); }};
});
var printed = [];
function print(text) { printed.push(String(text)); }
function desktops() { return made; }
function screenGeometry(screen) { return geometry[screen]; }
globalThis.hacked = function () { console.log("called"); };
)" << script
      << R"(
made.forEach(function (d) { console.log(JSON.stringify([d.wallpaperPlugin, d.images])); });
console.log("printed " + printed.join("\n"));
)";
  // Closing flushes the file before Node reads it.
  out.close();
  testing::ChildProcess node({"node", file.string()});
  StubRun run;
  // Each desktop is one line because JSON.stringify escapes newlines. A script that reached hacked
  // prints a line of its own, which lands among the desktops and makes their count wrong.
  while (auto line = node.read_line(20s)) {
    if (line->starts_with("printed ")) {
      run.printed = line->substr(8);
    } else {
      run.desktops.push_back(*line);
    }
  }
  // An uncaught exception in the script makes Node exit with another code.
  EXPECT_EQ(node.wait(20s), 0);
  return run;
}

// Writes the line as JSON.stringify would: a quote or backslash gains a backslash, and a newline
// becomes a backslash and an n, while U+2028 stays as it is. Other control characters are not
// escaped here, so the expected texts must not hold any.
std::string expected_line(const std::string& image) {
  std::string json;
  json.reserve(image.size());
  for (const char c : image) {
    if (c == '"' || c == '\\') json += '\\';
    if (c == '\n') {
      json += "\\n";
      continue;
    }
    json += c;
  }
  return "[\"org.kde.image\",[\"Wallpaper/org.kde.image/General Image=" + json + "\"]]";
}
const std::string kUntouched = "[\"\",[]]";

// The path a desktop's line names, for a file:// URI of a plain path.
std::optional<fs::path> named_file(const std::string& line) {
  const std::string marker = "Image=file://";
  const auto at = line.find(marker);
  if (at == std::string::npos) return std::nullopt;
  return fs::path(line.substr(at + marker.size(), line.rfind("\"]]") - at - marker.size()));
}

const NativeMonitor kLeft{"xrandr:LEFT", 0, 0, 640, 800};
const NativeMonitor kRight{"xrandr:RIGHT", 640, 0, 640, 800};
// Screen 0 is the right monitor, screen 1 the left.
const std::vector<Screen> kBothScreens{{640, 0, 640, 800}, {0, 0, 640, 800}};

// The bounds go along with the URI so the script can tell whether the screen is still where it was
// when the picture was made.
PlasmaScreenPicture picture_of(int screen, const Screen& s, std::string uri) {
  return {{screen,
           {s.x, s.y, static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height)}},
          std::move(uri)};
}

TEST(PlasmaScript, HostileTextStaysText) {
  testing::TempDir folder;
  const std::string hostile[] = {
      "file:///plain/left.png",
      "x\"; hacked(); \"",
      "x\\\"; hacked(); //",
      "x'); hacked(); ('",
      "x\nhacked();\n",
      "</script><script>hacked()</script>",
      "x\xE2\x80\xA8hacked();\xE2\x80\xA9y",
      "x\"]; hacked(); var z = [\"",
  };
  for (const auto& text : hostile) {
    // Screen 1 comes first in the request but second in the result, since the stub reports by
    // screen number. The plain picture for screen 0 shows that the hostile text did not disturb
    // its neighbour.
    const auto run = run_in_stub(
        plasma_wallpaper_script({picture_of(1, kBothScreens[1], text),
                                 picture_of(0, kBothScreens[0], "file:///plain/right.png")}),
        folder.path(), kBothScreens);
    ASSERT_EQ(run.desktops.size(), 2u) << text;
    EXPECT_EQ(run.desktops[0], expected_line("file:///plain/right.png")) << text;
    EXPECT_EQ(run.desktops[1], expected_line(text)) << text;
  }
}

TEST(PlasmaScript, TheDesktopsAreListedAndOnlyScreensStillAsMadeAreSet) {
  testing::TempDir folder;
  const auto listed = run_in_stub(plasma_desktops_script(), folder.path(), kBothScreens);
  const auto desktops = parse_plasma_desktops(listed.printed);
  ASSERT_TRUE(desktops) << desktops.error();
  EXPECT_EQ(*desktops,
            (std::vector<PlasmaDesktop>{{0, {640, 0, 640, 800}}, {1, {0, 0, 640, 800}}}));
  // Listing must write nothing to the desktops.
  EXPECT_EQ(listed.desktops, (std::vector<std::string>{kUntouched, kUntouched}));

  // Screen 0 moved since its picture was made; screen 1 is as it was.
  const auto run =
      run_in_stub(plasma_wallpaper_script({picture_of(0, {0, 0, 640, 800}, "file:///a.jpg"),
                                           picture_of(1, kBothScreens[1], "file:///b.jpg")}),
                  folder.path(), kBothScreens);
  EXPECT_EQ(run.desktops, (std::vector<std::string>{kUntouched, expected_line("file:///b.jpg")}));
  EXPECT_EQ(parse_plasma_set(run.printed, 2), (std::vector<bool>{false, true}));
}

TEST(PlasmaScript, AReportThatIsNotTheScriptsIsAnError) {
  // The count passed is 2, so 0 and 1 are valid, while 2 and -1 are out of range. An earlier line
  // of other text is tolerated as long as the report follows on its own line.
  const struct {
    const char* printed;
    bool good;
  } sets[] = {
      {"{\"set\":[0,1]}", true},
      {"an earlier line\n{\"set\":[1]}\n", true},
      {"", false},
      {"TypeError: desktops is not a function", false},
      {"{\"set\":[2]}", false},
      {"{\"set\":[-1]}", false},
      {"{\"matched\":[0]}", false},
  };
  for (const auto& c : sets)
    EXPECT_EQ(parse_plasma_set(c.printed, 2).has_value(), c.good) << c.printed;
  // An empty list is a valid answer, but a desktop with a missing or negative side makes the whole
  // list an error.
  const struct {
    const char* printed;
    bool good;
  } lists[] = {
      {"[]", true},
      {"[{\"screen\":0,\"x\":0,\"y\":0,\"width\":640,\"height\":800}]", true},
      {"[{\"screen\":0,\"x\":0,\"y\":0,\"width\":640}]", false},
      {"[{\"screen\":0,\"x\":0,\"y\":0,\"width\":-640,\"height\":800}]", false},
      {"{\"screen\":0}", false},
      {"ReferenceError: screenGeometry is not defined", false},
  };
  for (const auto& c : lists) {
    EXPECT_EQ(parse_plasma_desktops(c.printed).has_value(), c.good) << c.printed;
  }
}

// plasmashell on a private bus, answering as a Plasma with one desktop per
// screen of `screens`; each set script's desktop lines are kept.
class PlasmaWallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<testing::PrivateBus>(home_.path());
    ASSERT_FALSE(bus_->address().empty());
    // 64x80 has the 4:5 shape of a 640x800 screen, so filling one crops nothing.
    testing::write_solid_png(pictures_.path() / "red.png", 64, 80, {220, 20, 30});
    testing::write_solid_png(pictures_.path() / "blue.png", 64, 80, {10, 40, 200});
  }
  void start_shell(std::vector<Screen> screens) {
    // The copy is taken before the list is moved into the answer function below; shown_at needs
    // the sizes later.
    screens_ = screens;
    shell_ = std::make_unique<FakePlasmaShell>(bus_->address());
    ASSERT_TRUE(shell_->owned());
    // This runs on the shell's thread, so the tests read desktop_lines_ only after an apply has
    // returned.
    shell_->answer([this, screens = std::move(screens)](const std::string& script) {
      auto run = run_in_stub(script, home_.path(), screens);
      // Each run starts from fresh stub desktops, so the kept lines show only what the latest set
      // script wrote. The listing script is told apart by its exact text and left out, or its
      // untouched desktops would replace those lines.
      if (script != plasma_desktops_script()) desktop_lines_ = run.desktops;
      return run.printed;
    });
  }
  PlasmaWallpaper plasma(std::vector<NativeMonitor> monitors) {
    auto root = std::make_unique<testing::RecordingDesktop>();
    root->set_monitors(std::move(monitors));
    // The desktop moves into the wallpaper object, so this pointer is valid only while that object
    // lives.
    root_ = root.get();
    return PlasmaWallpaper(
        std::move(root),
        {state(), bus_->address(), [this](std::string_view line) { log_.emplace_back(line); }});
  }
  fs::path state() const { return home_.path() / "state"; }
  fs::path picture(const char* name) const { return pictures_.path() / name; }
  // The colour at (x, y) of `screen` of the picture its desktop was given
  // last, drawn filling the screen as Plasma draws it.
  std::optional<std::array<std::uint8_t, 3>> shown_at(std::size_t screen, std::uint32_t x,
                                                      std::uint32_t y) const {
    // A screen without a line, a file that cannot be named or decoded and a point outside the
    // screen all give nullopt, which near counts as no match.
    if (screen >= desktop_lines_.size() || screen >= screens_.size()) return std::nullopt;
    const auto file = named_file(desktop_lines_[screen]);
    if (!file) return std::nullopt;
    const auto decoded = decode_image_file(*file);
    if (!decoded) return std::nullopt;
    const RgbImage rgb = cover_rgb(*decoded, static_cast<std::uint32_t>(screens_[screen].width),
                                   static_cast<std::uint32_t>(screens_[screen].height));
    if (x >= rgb.width || y >= rgb.height) return std::nullopt;
    // Three bytes a pixel, row by row: (10, 400) on a screen 1280 wide is (400 * 1280 + 10) * 3 =
    // 1536030. The size_t conversion keeps the product out of 32-bit arithmetic.
    const std::size_t at = (std::size_t{y} * rgb.width + x) * 3;
    return std::array<std::uint8_t, 3>{rgb.pixels[at], rgb.pixels[at + 1], rgb.pixels[at + 2]};
  }
  static bool near(const std::optional<std::array<std::uint8_t, 3>>& seen,
                   std::array<std::uint8_t, 3> want) {
    if (!seen) return false;
    for (std::size_t i = 0; i < 3; ++i) {
      // A channel may be off by up to 12, so 208 passes for 220 and 207 does not. Red and blue are
      // 210 apart in their first channel, so neither can pass for the other.
      if (std::abs(int{(*seen)[i]} - int{want[i]}) > 12) return false;
    }
    return true;
  }

  // Members are destroyed from the last to the first, so the shell goes before its bus, and the
  // bus before the folder it was given.
  testing::TempDir home_, pictures_;
  std::unique_ptr<testing::PrivateBus> bus_;
  std::unique_ptr<FakePlasmaShell> shell_;
  std::vector<Screen> screens_;
  testing::RecordingDesktop* root_ = nullptr;
  std::vector<std::string> desktop_lines_;
  std::vector<std::string> log_;
};

constexpr std::array<std::uint8_t, 3> kRed{220, 20, 30};
constexpr std::array<std::uint8_t, 3> kBlue{10, 40, 200};

TEST_F(PlasmaWallpaperTest, EachScreenShowsTheMonitorsItCoversInItsOwnPlace) {
  struct Probe {
    std::size_t screen;
    std::uint32_t x, y;
    std::array<std::uint8_t, 3> colour;
  };
  // Screen 0 is the right monitor in the first case, hence blue there. In the second the monitors
  // meet at x = 640, so 630 and 650 check both sides of the seam. The third has one monitor, so
  // only red is used and both screens must show it.
  const struct {
    const char* name;
    std::vector<NativeMonitor> monitors;
    std::vector<Screen> screens;
    std::vector<Probe> probes;
  } cases[] = {
      {"a screen each, in the other order",
       {kLeft, kRight},
       kBothScreens,
       {{0, 320, 400, kBlue}, {1, 320, 400, kRed}}},
      {"one screen over both monitors",
       {kLeft, kRight},
       {{0, 0, 1280, 800}},
       {{0, 10, 400, kRed}, {0, 630, 400, kRed}, {0, 650, 400, kBlue}, {0, 1270, 400, kBlue}}},
      {"one monitor over two screens",
       {{"xrandr:WIDE", 0, 0, 1280, 800}},
       {{0, 0, 640, 800}, {640, 0, 640, 800}},
       {{0, 320, 400, kRed}, {1, 320, 400, kRed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_shell(c.screens);
    auto wallpaper = plasma(c.monitors);
    std::vector<MonitorWallpaperAssignment> assignments;
    const char* colours[] = {"red.png", "blue.png"};
    for (std::size_t i = 0; i < c.monitors.size(); ++i) {
      const auto& m = c.monitors[i];
      assignments.push_back({m.device_path, picture(colours[i]), m.left, m.top,
                             static_cast<std::uint32_t>(m.width),
                             static_cast<std::uint32_t>(m.height)});
    }
    const auto applied = wallpaper.apply_monitor_wallpapers(assignments);
    ASSERT_TRUE(applied) << text(applied.error());
    EXPECT_TRUE(log_.empty()) << log_.front();
    ASSERT_EQ(desktop_lines_.size(), c.screens.size());
    for (const auto& probe : c.probes) {
      EXPECT_TRUE(near(shown_at(probe.screen, probe.x, probe.y), probe.colour))
          << "screen " << probe.screen << " at " << probe.x << "," << probe.y;
    }
    // start_shell builds the new shell before it replaces the old one, so the old one must be gone
    // by then to have given up the bus name.
    shell_.reset();
  }
}

TEST_F(PlasmaWallpaperTest, AMonitorAddedOnItsOwnKeepsWhatItsScreenSharesWithTheOther) {
  // One screen over both monitors; the job sets them one at a time.
  start_shell({{0, 0, 1280, 800}});
  auto wallpaper = plasma({kLeft, kRight});
  ASSERT_TRUE(
      wallpaper.apply_monitor_wallpapers({{"xrandr:LEFT", picture("red.png"), 0, 0, 640, 800}}));
  // This names the right monitor only, but the one screen spans both, and the stub remembers
  // nothing of the first script. The new picture must therefore hold the left monitor's red as
  // well.
  ASSERT_TRUE(wallpaper.apply_monitor_wallpapers(
      {{"xrandr:RIGHT", picture("blue.png"), 640, 0, 640, 800}}));
  EXPECT_TRUE(near(shown_at(0, 10, 400), kRed));
  EXPECT_TRUE(near(shown_at(0, 1270, 400), kBlue));
  // The copy shown before is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(state()), fs::directory_iterator()), 1);
}

// Monitors are in pixels, while a screen's bounds may be divided by its scale. A screen is taken
// for a monitor when its proportions fit, give or take rounding, and its corner is the monitor's,
// scaled or not. At 1.5, 1280x1024 becomes 853x683 and x = 1920 becomes 1280. The 960x1080 half
// fails on proportions and the 960x540 screen at x = 100 on its place, so both come back
// unchanged.
TEST(PlasmaScreenPixels, AScaledScreenIsItsMonitorAndAnyOtherIsTakenAsItIs) {
  const std::vector<NativeMonitor> wide{{"xrandr:A", 0, 0, 1920, 1080},
                                        {"xrandr:B", 1920, 0, 1280, 1024}};
  const struct {
    const char* name;
    ScreenBounds screen;
    std::vector<NativeMonitor> monitors;
    ScreenBounds pixels;
  } cases[] = {
      {"scale 1", {1920, 0, 1280, 1024}, wide, {1920, 0, 1280, 1024}},
      {"scale 2, Qt's place on X", {1920, 0, 640, 512}, wide, {1920, 0, 1280, 1024}},
      {"scale 2, at the origin", {0, 0, 960, 540}, wide, {0, 0, 1920, 1080}},
      {"scale 1.5, sides rounded", {1920, 0, 853, 683}, wide, {1920, 0, 1280, 1024}},
      {"scale 1.5, a compositor's place", {1280, 0, 853, 683}, wide, {1920, 0, 1280, 1024}},
      {"a screen over both monitors", {0, 0, 3200, 1080}, wide, {0, 0, 3200, 1080}},
      {"half of a monitor", {0, 0, 960, 1080}, wide, {0, 0, 960, 1080}},
      {"a quarter on no monitor's place", {100, 0, 960, 540}, wide, {100, 0, 960, 540}},
      {"a screen of other proportions", {1920, 0, 640, 800}, wide, {1920, 0, 640, 800}},
      {"no monitors", {0, 0, 960, 540}, {}, {0, 0, 960, 540}},
      {"an empty screen", {0, 0, 0, 0}, wide, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plasma_screen_pixels(c.screen, c.monitors), c.pixels) << c.name;
  }
}

TEST_F(PlasmaWallpaperTest, AScaledScreenIsGivenItsMonitorsWholePicture) {
  // At 1.5 a 640x800 monitor is reported as 427x533, rounded from 426.67 and 533.33. The corners
  // stay at the monitors' pixel places, so a scaled left screen ends short of x = 640. Screen 0 is
  // the left monitor here, unlike in kBothScreens.
  const struct {
    const char* name;
    std::vector<Screen> screens;
  } cases[] = {
      {"scale 2 on both", {{0, 0, 320, 400}, {640, 0, 320, 400}}},
      {"scale 1.5 on both", {{0, 0, 427, 533}, {640, 0, 427, 533}}},
      {"scale 2 on the left only", {{0, 0, 320, 400}, {640, 0, 640, 800}}},
      {"scale 2 on the right only", {{0, 0, 640, 800}, {640, 0, 320, 400}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_shell(c.screens);
    auto wallpaper = plasma({kLeft, kRight});
    const auto applied = wallpaper.apply_monitor_wallpapers(
        {{"xrandr:LEFT", picture("red.png"), 0, 0, 640, 800},
         {"xrandr:RIGHT", picture("blue.png"), 640, 0, 640, 800}});
    ASSERT_TRUE(applied) << text(applied.error());
    EXPECT_TRUE(log_.empty()) << log_.front();
    ASSERT_EQ(desktop_lines_.size(), 2u);
    for (const auto& [line, colour] :
         {std::pair{desktop_lines_[0], "red.png"}, std::pair{desktop_lines_[1], "blue.png"}}) {
      const auto file = named_file(line);
      ASSERT_TRUE(file) << line;
      // Equal bytes show that the picture was neither cropped nor encoded again.
      EXPECT_EQ(testing::read_file(*file), testing::read_file(picture(colour))) << line;
    }
    shell_.reset();
  }
}

TEST_F(PlasmaWallpaperTest, HostileFolderNamesStayText) {
  start_shell(kBothScreens);
  auto root = std::make_unique<testing::RecordingDesktop>();
  root->set_monitors({kLeft, kRight});
  // A folder name that would break any script made by pasting text.
  const fs::path weird = home_.path() / "we\"ird\\ 'x\n</script>";
  PlasmaWallpaper wallpaper(std::move(root), {weird, bus_->address(), {}});
  ASSERT_TRUE(wallpaper.apply_monitor_wallpapers(
      {{"xrandr:LEFT", picture("red.png"), 0, 0, 640, 800},
       {"xrandr:RIGHT", picture("blue.png"), 640, 0, 640, 800}}));
  ASSERT_EQ(desktop_lines_.size(), 2u);
  std::vector<fs::path> copies;
  // The test never creates this folder; listing it throws unless the apply has made it.
  for (const auto& entry : fs::directory_iterator(weird)) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 2u);
  for (const auto& [line, colour] :
       {std::pair{desktop_lines_[0], "blue"}, std::pair{desktop_lines_[1], "red"}}) {
    // The folder's odd characters are escaped in the line, so named_file cannot read it back. Each
    // copy's own URI is turned into the expected line instead, and the copy must also hold the
    // bytes of the right colour.
    const bool named = std::ranges::any_of(copies, [&](const fs::path& copy) {
      return line == expected_line(file_uri(copy).value()) &&
             testing::read_file(copy) ==
                 testing::read_file(picture((std::string(colour) + ".png").c_str()));
    });
    EXPECT_TRUE(named) << line;
  }
}

TEST_F(PlasmaWallpaperTest, AMonitorNoDesktopCoversFailsAndADesktopOnNoMonitorIsLogged) {
  // Screen 0 covers the left monitor exactly, nothing covers the right one, and screen 1 at x =
  // 5000 lies beyond both.
  start_shell({{0, 0, 640, 800}, {5000, 0, 640, 800}});
  auto wallpaper = plasma({kLeft, kRight});
  const auto set = wallpaper.set_wallpaper_all_monitors(picture("red.png"));
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message,
            "failed to set wallpaper for monitor xrandr:RIGHT rect=(640, 0, 640x800)");
  EXPECT_EQ(set.error().cause, "no Plasma desktop is on this monitor");
  EXPECT_EQ(set.error().fault, DesktopFault::NotDrawnByDesktop);
  EXPECT_EQ(set.error().monitor, "xrandr:RIGHT (640, 0, 640x800)");
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "the Plasma desktop of screen 1 rect=(5000, 0, 640x800) is on no monitor",
                      "failed to set wallpaper for monitor xrandr:RIGHT rect=(640, 0, 640x800): no "
                      "Plasma desktop is on this monitor"}));
  // The left monitor's desktop shows its picture.
  EXPECT_TRUE(near(shown_at(0, 320, 400), kRed));
  // The desktop on no monitor is left as it was, so the state folder needs just the left one's
  // copy.
  EXPECT_EQ(desktop_lines_[1], kUntouched);
  EXPECT_EQ(std::distance(fs::directory_iterator(state()), fs::directory_iterator()), 1);
}

TEST_F(PlasmaWallpaperTest, NoPlasmashellFailsEveryMonitorAndSaysSo) {
  // No shell is started, so nothing on the bus owns the plasmashell name.
  auto wallpaper = plasma({kLeft, kRight});
  const auto set = wallpaper.set_wallpaper_all_monitors(picture("red.png"));
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message,
            "failed to set wallpaper for monitor xrandr:LEFT rect=(0, 0, 640x800)");
  EXPECT_EQ(set.error().fault, DesktopFault::ShellMissing);
  ASSERT_TRUE(set.error().cause);
  EXPECT_TRUE(set.error().cause->starts_with("plasmashell is not running: ")) << *set.error().cause;
  // The underlying desktop has received the picture even though the shell could not.
  EXPECT_EQ(root_->shown().at("xrandr:LEFT"), picture("red.png"));
  // Both monitors are logged, while the returned error names only the first.
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_TRUE(log_[0].starts_with(
      "failed to set wallpaper for monitor xrandr:LEFT rect=(0, 0, 640x800): plasmashell is not "
      "running"))
      << log_[0];
  EXPECT_TRUE(log_[1].starts_with("failed to set wallpaper for monitor xrandr:RIGHT")) << log_[1];
  // The state folder may be absent or empty, but no copy may stay behind when no desktop was given
  // one.
  EXPECT_FALSE(fs::exists(state()) && !fs::is_empty(state()));
}

}  // namespace
}  // namespace tovanel
