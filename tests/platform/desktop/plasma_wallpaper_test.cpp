// KDE Plasma's per-monitor pictures: the script reaches a fake plasmashell on
// a private session bus, and runs under Node against a stub of Plasma's
// scripting objects.
#include "platform/desktop/plasma_wallpaper.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "fakes/recording_desktop.hpp"
#include "platform/desktop/gsettings.hpp"
#include "support/child_process.hpp"
#include "support/image_fixtures.hpp"
#include "support/private_bus.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kIntrospection =
    "<node><interface name='org.kde.PlasmaShell'><method name='evaluateScript'>"
    "<arg type='s' name='script' direction='in'/><arg type='s' direction='out'/>"
    "</method></interface></node>";

// org.kde.plasmashell on its own thread and main loop, keeping every script.
class FakePlasmaShell {
 public:
  explicit FakePlasmaShell(const std::string& address) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, ready = std::move(ready)]() mutable {
      GMainContext* context = g_main_context_new();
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
            const std::lock_guard lock(shell->mutex_);
            shell->scripts_.emplace_back(script);
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(s)", shell->reply_.c_str()));
          },
          nullptr,
          nullptr,
          {}};
      bool owned = false;
      if (connection && node) {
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
    if (owned_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool owned() const { return owned_; }
  // What evaluateScript answers from now on.
  void answer(std::string printed) {
    const std::lock_guard lock(mutex_);
    reply_ = std::move(printed);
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
  std::string reply_ = "{\"matched\":[0,1],\"unmatched\":[]}";
};

struct Screen {
  int x, y, width, height;
};

// What the script did to a stub of Plasma's scripting objects, one desktop
// per screen: each desktop's line (its plugin and what it was given, as
// JSON), then what the script printed.
struct StubRun {
  std::vector<std::string> desktops;
  std::string printed;
};

// Runs `script` under Node against one Plasma desktop per screen; "called"
// is printed if the script reached anything but the stub's own functions.
StubRun run_in_stub(const std::string& script, const fs::path& folder,
                    const std::vector<Screen>& screens) {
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
  out.close();
  testing::ChildProcess node({"node", file.string()});
  StubRun run;
  while (auto line = node.read_line(20s)) {
    if (line->starts_with("printed ")) {
      run.printed = line->substr(8);
    } else {
      run.desktops.push_back(*line);
    }
  }
  EXPECT_EQ(node.wait(20s), 0);
  return run;
}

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

const NativeMonitor kLeft{"xrandr:LEFT", 0, 0, 640, 800};
const NativeMonitor kRight{"xrandr:RIGHT", 640, 0, 640, 800};
// Screen 0 is the right monitor, screen 1 the left.
const std::vector<Screen> kBothScreens{{640, 0, 640, 800}, {0, 0, 640, 800}};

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
    const auto run =
        run_in_stub(plasma_wallpaper_script({{kLeft, text}, {kRight, "file:///plain/right.png"}}),
                    folder.path(), kBothScreens);
    ASSERT_EQ(run.desktops.size(), 2u) << text;
    EXPECT_EQ(run.desktops[0], expected_line("file:///plain/right.png")) << text;
    EXPECT_EQ(run.desktops[1], expected_line(text)) << text;
  }
}

TEST(PlasmaScript, EachDesktopGoesToTheMonitorItOverlapsMost) {
  testing::TempDir folder;
  const std::string left = "file:///left.png";
  const std::string right = "file:///right.png";
  const struct {
    const char* name;
    std::vector<Screen> screens;
    std::vector<std::string> desktops;
    std::vector<bool> matched;
    std::vector<std::string> unmatched;
  } cases[] = {
      {"the same rectangles, in the other order",
       kBothScreens,
       {expected_line(right), expected_line(left)},
       {true, true},
       {}},
      {"one screen over both monitors goes to the left one, by position",
       {{0, 0, 1280, 800}},
       {expected_line(left)},
       {true, false},
       {}},
      {"scaled screens keep their origin and shrink",
       {{0, 0, 320, 400}, {640, 0, 320, 400}},
       {expected_line(left), expected_line(right)},
       {true, true},
       {}},
      {"a screen mostly on the right",
       {{500, 0, 780, 800}},
       {expected_line(right)},
       {false, true},
       {}},
      {"a screen off every monitor",
       {{0, 0, 640, 800}, {5000, 0, 640, 800}},
       {expected_line(left), kUntouched},
       {true, false},
       {"screen 1 rect=(5000, 0, 640x800)"}},
  };
  for (const auto& c : cases) {
    const auto run = run_in_stub(plasma_wallpaper_script({{kLeft, left}, {kRight, right}}),
                                 folder.path(), c.screens);
    EXPECT_EQ(run.desktops, c.desktops) << c.name;
    const auto match = parse_plasma_match(run.printed, 2);
    ASSERT_TRUE(match) << c.name << ": " << match.error();
    EXPECT_EQ(match->matched, c.matched) << c.name;
    EXPECT_EQ(match->unmatched_desktops, c.unmatched) << c.name;
  }

  // A monitor without a picture in this call: its desktop keeps what it shows.
  const auto run = run_in_stub(plasma_wallpaper_script({{kLeft, std::nullopt}, {kRight, right}}),
                               folder.path(), kBothScreens);
  EXPECT_EQ(run.desktops, (std::vector<std::string>{expected_line(right), kUntouched}));
}

TEST(PlasmaScript, AReportThatIsNotTheScriptsIsAnError) {
  const struct {
    const char* printed;
    bool good;
  } cases[] = {
      {"{\"matched\":[0,1],\"unmatched\":[]}", true},
      {"an earlier line\n{\"matched\":[1],\"unmatched\":[]}\n", true},
      {"", false},
      {"TypeError: desktops is not a function", false},
      {"{\"matched\":[2],\"unmatched\":[]}", false},
      {"{\"matched\":[-1],\"unmatched\":[]}", false},
      {"{\"matched\":[0]}", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_plasma_match(c.printed, 2).has_value(), c.good) << c.printed;
}

TEST(PlasmaWallpaper, TheScriptReachesPlasmashellWithEachMonitorsCopy) {
  testing::TempDir home, pictures;
  const testing::PrivateBus bus(home.path());
  ASSERT_FALSE(bus.address().empty());
  const FakePlasmaShell shell(bus.address());
  ASSERT_TRUE(shell.owned());

  // A folder name that would break any script made by pasting text.
  const fs::path state = home.path() / "we\"ird\\ 'x\n</script>";
  testing::write_solid_png(pictures.path() / "red.png", 8, 8, {220, 20, 30});
  testing::write_solid_png(pictures.path() / "blue.png", 8, 8, {10, 40, 200});
  auto root = std::make_unique<testing::RecordingDesktop>();
  root->set_monitors({kLeft, kRight});
  std::vector<std::string> log;
  PlasmaWallpaper plasma(std::move(root), {state, bus.address(),
                                           [&](std::string_view line) { log.emplace_back(line); }});
  ASSERT_TRUE(plasma.apply_monitor_wallpapers(
      {{"xrandr:LEFT", pictures.path() / "red.png", 0, 0, 640, 800},
       {"xrandr:RIGHT", pictures.path() / "blue.png", 640, 0, 640, 800}}));
  EXPECT_TRUE(log.empty()) << log.front();
  const auto scripts = shell.scripts();
  ASSERT_EQ(scripts.size(), 1u);

  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(state)) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 2u);
  const auto lines = run_in_stub(scripts[0], home.path(), kBothScreens).desktops;
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& [line, colour] : {std::pair{lines[0], "blue"}, std::pair{lines[1], "red"}}) {
    bool matched = false;
    for (const auto& copy : copies) {
      if (line != expected_line(file_uri(copy).value())) continue;
      matched = true;
      EXPECT_EQ(testing::read_file(copy),
                testing::read_file(pictures.path() / (std::string(colour) + ".png")));
    }
    EXPECT_TRUE(matched) << line;
  }

  // The next pictures replace the copies.
  ASSERT_TRUE(plasma.set_wallpaper_all_monitors(pictures.path() / "red.png"));
  for (const auto& copy : copies) EXPECT_FALSE(fs::exists(copy));
}

TEST(PlasmaWallpaper, AMonitorNoDesktopTookFailsAndADesktopOnNoMonitorIsLogged) {
  testing::TempDir home, pictures;
  const testing::PrivateBus bus(home.path());
  ASSERT_FALSE(bus.address().empty());
  FakePlasmaShell shell(bus.address());
  ASSERT_TRUE(shell.owned());
  // As the script reports one Qt screen over both monitors and one off them.
  shell.answer(
      "{\"matched\":[0],\"unmatched\":[{\"screen\":1,\"x\":5000,\"y\":0,"
      "\"width\":640,\"height\":800}]}");
  testing::write_solid_png(pictures.path() / "red.png", 8, 8, {220, 20, 30});
  auto root = std::make_unique<testing::RecordingDesktop>();
  root->set_monitors({kLeft, kRight});
  std::vector<std::string> log;
  PlasmaWallpaper plasma(std::move(root), {home.path() / "state", bus.address(),
                                           [&](std::string_view line) { log.emplace_back(line); }});
  const auto set = plasma.set_wallpaper_all_monitors(pictures.path() / "red.png");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message,
            "failed to set wallpaper for monitor xrandr:RIGHT rect=(640, 0, 640x800)");
  EXPECT_EQ(set.error().cause, "no Plasma desktop is on this monitor");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "the Plasma desktop of screen 1 rect=(5000, 0, 640x800) is on no monitor",
                     "failed to set wallpaper for monitor xrandr:RIGHT rect=(640, 0, 640x800): no "
                     "Plasma desktop is on this monitor"}));
  // Only the left monitor's copy is shown, and kept.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / "state"), fs::directory_iterator()),
            1);
}

TEST(PlasmaWallpaper, NoPlasmashellFailsTheCallAndLogsEveryMonitor) {
  testing::TempDir home, pictures;
  const testing::PrivateBus bus(home.path());
  ASSERT_FALSE(bus.address().empty());
  testing::write_solid_png(pictures.path() / "red.png", 8, 8, {220, 20, 30});
  auto root = std::make_unique<testing::RecordingDesktop>();
  root->set_monitors({kLeft, kRight});
  auto* recording = root.get();
  std::vector<std::string> log;
  PlasmaWallpaper plasma(std::move(root), {home.path() / "state", bus.address(),
                                           [&](std::string_view line) { log.emplace_back(line); }});
  const auto set = plasma.set_wallpaper_all_monitors(pictures.path() / "red.png");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message,
            "failed to set wallpaper for monitor xrandr:LEFT rect=(0, 0, 640x800)");
  EXPECT_EQ(recording->shown().at("xrandr:LEFT"), pictures.path() / "red.png");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with(
      "failed to set wallpaper for monitor xrandr:LEFT rect=(0, 0, 640x800): plasmashell: "))
      << log[0];
  EXPECT_TRUE(log[1].starts_with("failed to set wallpaper for monitor xrandr:RIGHT")) << log[1];
  EXPECT_TRUE(fs::is_empty(home.path() / "state"));
}

}  // namespace
}  // namespace tovanel
