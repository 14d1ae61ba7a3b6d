// Wayland sessions on real compositors, headless and without a GPU: GNOME's
// shell (its compositor's display configuration and idle monitor, its own
// drawing of the spanned picture, its screenshot) and sway as an unprivileged
// user (its outputs, its background command, grim's screenshot). One
// compositor start per test, several checks on it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <sstream>

#include "desktops/guest_wallpaper_run.hpp"
#include "desktops/watched_rotation.hpp"
#include "desktops/wayland_screen.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/idle_time.hpp"
#include "screensaver/idle_watcher.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "support/child_process.hpp"
#include "support/desktop_session.hpp"
#include "support/effective_user.hpp"
#include "support/temp_dir.hpp"
#include "wallpaper/monitor_inventory.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GuestWallpaperRun;

constexpr auto kPatience = 60s;

// A summary's place, size and whether it is the primary one.
struct Placed {
  std::string device_path;
  std::int32_t left, top;
  std::uint32_t width, height;
  bool primary;
  friend bool operator==(const Placed&, const Placed&) = default;
};

std::vector<Placed> placed_summaries(AppContext& app) {
  std::vector<Placed> placed;
  if (auto found = load_monitor_inventory(app)) {
    for (const auto& m : *found) {
      placed.push_back({m.device_path, m.left, m.top, m.width, m.height, m.is_primary});
    }
  }
  return placed;
}

std::string run_for_line(std::vector<std::string> argv,
                         const std::map<std::string, std::string>& env) {
  testing::ChildProcess child(std::move(argv), env);
  const std::string line = child.read_line(20s).value_or("");
  child.wait(20s);
  return line;
}

// The lines of `text` in which GLib reports a CRITICAL.
std::vector<std::string> criticals(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("-CRITICAL **") != std::string::npos) found.push_back(line);
  }
  return found;
}

// The program itself started on the session's compositor, where nothing
// owns a tray: it says so once, a second start hands over to it (and shows
// its main window), and it quits on SIGTERM with 0. Neither start prints a
// GLib CRITICAL on the way.
void expect_quiet_start_and_quit(const testing::DesktopSession& session,
                                 const std::optional<testing::SessionUser>& user) {
  const fs::path data = session.home() / "program";
  fs::create_directories(data);
  if (user) {
    ASSERT_EQ(::chown(data.c_str(), user->uid, user->gid), 0);
  }
  auto env = session.environment();
  env.erase("DISPLAY");
  env["APPDATA"] = data.string();
  env["TOVANEL_CREDENTIAL_STORE"] = "file";
  env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
  env["NO_AT_BRIDGE"] = "1";
  // Both of its streams, as the program's user.
  const auto program = [&] {
    std::vector<std::string> argv;
    if (user) {
      argv = {"setpriv", "--reuid=" + std::to_string(user->uid),
              "--regid=" + std::to_string(user->gid), "--clear-groups"};
    }
    for (const char* word : {"sh", "-c", "exec \"$0\" 2>&1", TOVANEL_PROGRAM}) {
      argv.emplace_back(word);
    }
    return argv;
  };
  testing::ChildProcess first(program(), env);
  const fs::path socket =
      fs::path(env.at("XDG_RUNTIME_DIR")) / "com.tovanel.desktop" / "instance.sock";
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(fs::exists(socket)) << "the program did not start: " << socket;
  testing::ChildProcess second(program(), env);
  const std::string second_said = second.read_all();
  EXPECT_EQ(second.wait(60s), 0) << second_said;
  ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
  const std::string said = first.read_all();
  EXPECT_EQ(first.wait(60s), 0) << said;
  EXPECT_EQ(criticals(said), std::vector<std::string>{}) << said;
  EXPECT_EQ(criticals(second_said), std::vector<std::string>{}) << second_said;
  const fs::path log_file = data / "com.tovanel.desktop" / "Tovanel" / "logs" / "app.log";
  const std::string log = fs::exists(log_file) ? testing::read_file(log_file) : "";
  std::size_t said_no_tray = 0;
  for (std::size_t at = log.find("tray: no StatusNotifier host runs"); at != std::string::npos;
       at = log.find("tray: no StatusNotifier host runs", at + 1)) {
    ++said_no_tray;
  }
  EXPECT_EQ(said_no_tray, 1u) << log;
}

TEST(GnomeWayland, TheProgramStartsAndQuitsWithoutACriticalWhereNothingTakesATrayIcon) {
  testing::PrivateSystemBus system_bus;
  testing::DesktopSession session("", "GNOME");
  testing::start_headless_gnome_shell(session, system_bus);
  if (::testing::Test::HasFatalFailure()) return;
  expect_quiet_start_and_quit(session, std::nullopt);
}

TEST(SwayWayland, TheProgramStartsAndQuitsWithoutACriticalWhereNothingTakesATrayIcon) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const auto started = testing::start_headless_sway(session, "#202020");
  ASSERT_TRUE(started) << started.error();
  expect_quiet_start_and_quit(session, user);
}

TEST(GnomeWayland, TheShellShowsEachMonitorsPhotoAndTheScreensaverWaitsForTheIdleMinutes) {
  testing::PrivateSystemBus system_bus;
  testing::DesktopSession session("", "GNOME");
  testing::start_headless_gnome_shell(session, system_bus);
  if (::testing::Test::HasFatalFailure()) return;
  session.enter();

  GuestWallpaperRun run(session);
  // The compositor's monitors, by connector, with the primary it names.
  EXPECT_EQ(placed_summaries(run.app()),
            (std::vector<Placed>{{"wayland:Meta-0", 0, 0, 1920, 1080, true},
                                 {"wayland:Meta-1", 1920, 0, 1280, 1024, false}}));

  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  const auto colours = run.last_applied_colours();
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_NE(colours.at("wayland:Meta-0"), colours.at("wayland:Meta-1"));

  // The spanned picture the settings name holds each photo in its monitor's
  // logical rectangle.
  const std::string uri = run_for_line(
      {"gsettings", "get", "org.gnome.desktop.background", "picture-uri"}, session.environment());
  ASSERT_TRUE(uri.starts_with("'file://")) << uri;
  const fs::path spanned = uri.substr(8, uri.size() - 9);
  EXPECT_EQ(run_for_line({"gsettings", "get", "org.gnome.desktop.background", "picture-options"},
                         session.environment()),
            "'spanned'");
  const auto picture = decode_image_file(spanned);
  ASSERT_TRUE(picture) << spanned;
  EXPECT_EQ(picture->width, 3200u);
  EXPECT_EQ(picture->height, 1080u);
  const RgbImage rgb = to_rgb(*picture);
  // Inside each photo: it fills its monitor over a blurred fill of itself.
  for (const auto& [device, x, y] :
       {std::tuple{"wayland:Meta-0", 960, 540}, std::tuple{"wayland:Meta-0", 960, 100},
        std::tuple{"wayland:Meta-1", 2560, 512}, std::tuple{"wayland:Meta-1", 2020, 512}}) {
    const std::size_t at = (std::size_t(y) * rgb.width + std::size_t(x)) * 3;
    EXPECT_LE(testing::colour_distance({rgb.pixels[at], rgb.pixels[at + 1], rgb.pixels[at + 2]},
                                       colours.at(device)),
              12)
        << device << " at " << x << "," << y;
  }
  // And the shell draws it.
  testing::expect_shown_in_screenshots(run, "the job", testing::gnome_shell_screenshot);
  EXPECT_EQ(run.log_lines_with("lockscreen_sync="),
            std::vector<std::string>{"lockscreen_sync=applied"});

  // The idle monitor counts since the shell started, without input: below
  // the minute set the screensaver stays closed, past it it opens.
  screensaver_showing().store(false);
  {
    auto state = run.app().state.bootstrap->lock();
    ASSERT_TRUE(state);
    (*state)->settings.screensaver_enabled = true;
    (*state)->settings.screensaver_idle_minutes = 1;
  }
  std::vector<std::string> said;
  auto idle = make_session_idle_time(run.app().env,
                                     [&](std::string_view line) { said.emplace_back(line); });
  ASSERT_NE(idle, nullptr) << (said.empty() ? "" : said.front());
  EXPECT_TRUE(said.empty());
  bool opened = false;
  int low_passes = 0;
  const auto give_up = std::chrono::steady_clock::now() + 120s;
  while (!opened && std::chrono::steady_clock::now() < give_up) {
    const auto before = idle->idle();
    ASSERT_TRUE(before);
    opened = screensaver_watch_pass(run.app(), *idle).started;
    const auto after = idle->idle();
    ASSERT_TRUE(after);
    if (*after < 60s) {
      EXPECT_FALSE(opened) << "opened after " << after->count() << " ms idle";
      ++low_passes;
    }
    if (!opened) {
      EXPECT_LT(*before, 61s) << "still closed after " << before->count() << " ms idle";
      std::this_thread::sleep_for(1s);
    }
  }
  EXPECT_TRUE(opened);
  // Normally the passes before the minute was up; not on a slow start.
  if (low_passes == 0) std::cerr << "the idle minute had passed before the first check\n";
  screensaver_showing().store(false);
}

TEST(SwayWayland, SwaysOwnBackgroundShowsEachOutputsPhoto) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const auto started = testing::start_headless_sway(session, "#202020");
  ASSERT_TRUE(started) << started.error();
  session.enter();
  // The program runs as the user of the desktop, as it does in a user's own
  // session: sway's swaybg reads the copies it makes, which only their owner
  // may read.
  testing::EffectiveUser as_desktop_user(*user);
  ASSERT_TRUE(as_desktop_user.active());

  GuestWallpaperRun run(session);
  // sway's outputs through xdg-output, by name; sway names no primary.
  std::vector<Placed> placed;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    placed = placed_summaries(run.app());
    if (placed.size() == 2 && placed.back().width == 1280) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(placed, (std::vector<Placed>{{"wayland:HEADLESS-1", 0, 0, 1920, 1080, true},
                                         {"wayland:HEADLESS-2", 1920, 0, 1280, 1024, false}}));

  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  const auto shoot = [&](const fs::path& file) { return testing::grim_screenshot(session, file); };
  testing::expect_shown_in_screenshots(run, "the job", shoot);
  const auto first = run.last_applied_colours();
  EXPECT_NE(first.at("wayland:HEADLESS-1"), first.at("wayland:HEADLESS-2"));
  EXPECT_EQ(run.app().desktop.current_wallpaper_path().value_or(std::nullopt).has_value(), true);

  ASSERT_TRUE(run.tick());
  EXPECT_NE(run.last_applied_colours(), first) << "the rotation did not move on";
  testing::expect_shown_in_screenshots(run, "the tick", shoot);
}

// sway's idle notices, each idle period's own: ended by a key on sway's
// virtual keyboard, the next one is counted from its own notice again.
TEST(SwayWayland, EachIdlePeriodIsCountedFromItsOwnNotice) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const auto started = testing::start_headless_sway(session, "#202020");
  ASSERT_TRUE(started) << started.error();
  const auto environment = session.environment();
  const fs::path socket =
      fs::path(environment.at("XDG_RUNTIME_DIR")) / environment.at("WAYLAND_DISPLAY");
  testing::expect_idle_counted_from_each_notice(socket, 3, [&] {
    return session.run({"wtype", "x"}) == 0;
  });
}

TEST(SwayWayland, EachOutputShowsItsPhotoWithinSecondsOfEveryOutputChange) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const auto started = testing::start_headless_sway(session, "#202020");
  ASSERT_TRUE(started) << started.error();
  session.enter();
  testing::EffectiveUser as_desktop_user(*user);
  ASSERT_TRUE(as_desktop_user.active());
  GuestWallpaperRun run(session);
  // Until the outputs are as sway was told.
  const auto wait_for_layout = [&](const std::vector<Placed>& want) {
    std::vector<Placed> placed;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      placed = placed_summaries(run.app());
      if (placed == want) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  };
  const auto shoot = [&](const fs::path& file) { return testing::grim_screenshot(session, file); };
  const Placed first{"wayland:HEADLESS-1", 0, 0, 1920, 1080, true};
  ASSERT_TRUE(wait_for_layout({first, {"wayland:HEADLESS-2", 1920, 0, 1280, 1024, false}}));
  ASSERT_TRUE(run.select_guest_folder());
  const auto skipped = run.set_wallpaper();
  ASSERT_TRUE(skipped) << skipped.error();
  testing::expect_shown_in_screenshots(run, "the job", shoot);

  testing::WatchedRotation rotation(run, kPatience);
  ASSERT_TRUE(rotation.watching()) << "the rotation does not watch the outputs";
  // sway's headless outputs cannot be switched off (wlroots refuses), so the
  // monitor plugged in is a new one.
  const Placed third{"wayland:HEADLESS-3", 3200, 0, 1024, 768, false};
  struct Change {
    const char* what;
    std::vector<std::vector<std::string>> commands;
    std::vector<Placed> layout;
  };
  for (const Change& change : {
           Change{"HEADLESS-3 plugged in",
                  {{"output", "HEADLESS-3", "mode", "1024x768", "position", "3200", "0"},
                   {"create_output"}},
                  {first, {"wayland:HEADLESS-2", 1920, 0, 1280, 1024, false}, third}},
           Change{"HEADLESS-2 at another mode",
                  {{"output", "HEADLESS-2", "mode", "1024x768"}},
                  {first, {"wayland:HEADLESS-2", 1920, 0, 1024, 768, false}, third}},
           Change{"HEADLESS-1 and HEADLESS-2 swapped",
                  {{"output", "HEADLESS-2", "position", "0", "0"},
                   {"output", "HEADLESS-1", "position", "1024", "0"}},
                  {{"wayland:HEADLESS-2", 0, 0, 1024, 768, true},
                   {"wayland:HEADLESS-1", 1024, 0, 1920, 1080, false},
                   third}},
           Change{"HEADLESS-2 turned",
                  {{"output", "HEADLESS-2", "transform", "90"},
                   {"output", "HEADLESS-1", "position", "768", "0"}},
                  {{"wayland:HEADLESS-2", 0, 0, 768, 1024, true},
                   {"wayland:HEADLESS-1", 768, 0, 1920, 1080, false},
                   third}},
       }) {
    SCOPED_TRACE(change.what);
    for (auto command : change.commands) {
      command.insert(command.begin(), "swaymsg");
      ASSERT_EQ(session.run(std::move(command)), 0);
    }
    ASSERT_TRUE(wait_for_layout(change.layout))
        << ::testing::PrintToString(placed_summaries(run.app()).size()) << " outputs";
    const auto changed = rotation.wait_for_tick_for_current_monitors(kPatience);
    ASSERT_TRUE(changed) << changed.error();
    testing::expect_shown_in_screenshots(run, std::string("after ") + change.what, shoot);
    ASSERT_TRUE(run.tick());
    testing::expect_shown_in_screenshots(run, std::string("the tick after ") + change.what, shoot);
  }
}

}  // namespace
}  // namespace tovanel
