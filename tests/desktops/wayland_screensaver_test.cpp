// The screensaver's windows through the real GTK shell on Wayland
// compositors, headless and without a GPU. On sway, run as an unprivileged
// user, an overlay surface on each output covers it whole, above the
// background, and takes the key presses typed on sway's own keyboard; on
// GNOME's mutter, alone or under gnome-shell, each window is fullscreen on
// its own monitor.
#include <gtest/gtest.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/setup_app.hpp"
#include "app/tray.hpp"
#include "common/embedded_assets.hpp"
#include "common/result.hpp"
#include "desktops/wayland_screen.hpp"
#include "fakes/idle_shell_services.hpp"
#include "fakes/test_app.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "platform/desktop/mutter_monitors.hpp"
#include "platform/idle_time.hpp"
#include "screensaver/idle_watcher.hpp"
#include "screensaver/screensaver_pin.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "shell/gtk_shell.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/user_records.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "support/desktop_session.hpp"
#include "support/image_fixtures.hpp"
#include "support/logged_messages.hpp"
#include "support/screensaver_toplevels.hpp"
#include "support/shell_pump.hpp"
#include "support/temp_dir.hpp"
#include "viewer/viewer_window.hpp"
#include "wallpaper/monitor_inventory.hpp"

// WebKit's JavaScript engine, fontconfig and the toolkit's GLib allocations
// (whose callers a stack walk cannot see past GLib) are kept for the life of
// the process; these cases look at the screen, the rest of `make test` for
// leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n";
}

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Rgb;

using testing::NoOpener;
using testing::NoScope;

using testing::pump_for;
using testing::while_pumping;

// The colours at the middle and near the four corners of each output.
using Probes = std::vector<std::pair<std::string, std::optional<Rgb>>>;

using Shoot = std::function<bool(const fs::path&)>;

Probes probe_outputs(GtkShell& shell, const Shoot& shoot, const fs::path& file) {
  Probes probes;
  if (!while_pumping(shell, [&] { return shoot(file); })) return probes;
  const auto decoded = decode_image_file(file);
  if (!decoded) return probes;
  const RgbImage rgb = to_rgb(*decoded);
  const auto at = [&](int x, int y) -> std::optional<Rgb> {
    if (x < 0 || y < 0 || std::uint32_t(x) >= rgb.width || std::uint32_t(y) >= rgb.height) {
      return std::nullopt;
    }
    const std::size_t i = (std::size_t(y) * rgb.width + std::size_t(x)) * 3;
    return Rgb{rgb.pixels[i], rgb.pixels[i + 1], rgb.pixels[i + 2]};
  };
  for (const auto& [name, left, width, height] :
       {std::tuple{"HEADLESS-1", 0, 1920, 1080}, std::tuple{"HEADLESS-2", 1920, 1280, 1024}}) {
    for (const auto& [dx, dy] :
         {std::pair{width / 2, height / 2}, std::pair{4, 4}, std::pair{width - 5, 4},
          std::pair{4, height - 5}, std::pair{width - 5, height - 5}}) {
      probes.emplace_back(fmt::format("{} at {},{}", name, dx, dy), at(left + dx, dy));
    }
  }
  return probes;
}

bool all_near(const Probes& probes, const Rgb& want) {
  return !probes.empty() && std::all_of(probes.begin(), probes.end(), [&](const auto& probe) {
    return probe.second && testing::colour_distance(*probe.second, want) <= 12;
  });
}

// Screenshots until every probe shows `want` or the patience runs out; the last probes.
Probes wait_for_outputs(GtkShell& shell, const Shoot& shoot, const Rgb& want,
                        const fs::path& folder) {
  Probes probes;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int shot = 0; std::chrono::steady_clock::now() < deadline; ++shot) {
    probes = probe_outputs(shell, shoot, folder / fmt::format("shot-{}.png", shot));
    if (all_near(probes, want)) break;
    pump_for(shell, 200ms);
  }
  return probes;
}

// The real GTK shell on the session's compositor, and the program's handle
// with the desktop the session's environment picks.
struct ScreensaverShell {
  explicit ScreensaverShell(const testing::DesktopSession& session) {
    options.profile_folder = profile.path();
    options.on_close_request = [this](const std::string& label) {
      return shell && handle_close_request(*shell, label, {});
    };
    shell = std::make_unique<GtkShell>(context, opener, scope, options);
    for (const auto& [key, value] : session.environment()) doubles.env.set(key, value);
    doubles.env.set("APPDATA", data.path().string());
    desktop = make_desktop_facilities(doubles.env, data.path() / "desktop");
    app.emplace(doubles.context_with({.shell = shell.get(), .desktop = desktop.wallpaper.get()}));
  }

  ApplicationContext context = generate_context(embedded_ui_files()).value();
  NoOpener opener;
  NoScope scope;
  testing::TempDir profile;
  ShellOptions options;
  std::unique_ptr<GtkShell> shell;
  testing::TestApp doubles;
  testing::TempDir data;
  DesktopFacilities desktop;
  std::optional<AppContext> app;
};

// Turns the shell's loop until `done` holds or the patience runs out; whether it held.
template <class F>
bool pump_until(GtkShell& shell, std::chrono::seconds patience, F done) {
  for (const auto until = std::chrono::steady_clock::now() + patience; !done();) {
    if (std::chrono::steady_clock::now() > until) return false;
    pump_for(shell, 20ms);
  }
  return true;
}

// The program's own windows while the PIN screensaver is up: the main window
// as its user left it, then every way to them (the tray's show, which a
// second start's hand-over takes too, and a file opened with the program,
// the viewer), none of which may show a window; only the right PIN ends it,
// and the main window and the viewer are back after it.
class ProgramWindows {
 public:
  explicit ProgramWindows(ScreensaverShell& on) : on_(on) {}

  // The main window, on screen before the screensaver starts.
  void show_main() {
    WindowConfig main = on_.context.main_window;
    main.title = title_;
    ASSERT_TRUE(on_.shell->create_window(main));
    ASSERT_TRUE(pump_until(*on_.shell, 60s, [&] { return main_shown(); }));
  }

  // The PIN mode, as the settings have it.
  static void turn_the_pin_on(AppContext& app) {
    ASSERT_TRUE(set_screensaver_pin(app, "1234"));
    auto state = app.state.bootstrap->lock();
    ASSERT_TRUE(state);
    (*state)->settings.screensaver_pin_enabled = true;
  }

  void try_every_way_in() {
    // Hidden as the screensaver came, before any way in is tried.
    expect_only_covers_mapped();
    GtkShell& shell = *on_.shell;
    show_main_window(shell, app_log(*on_.app));
    ASSERT_TRUE(while_pumping(shell, [&] { return open_viewer_window(shell, "", {}); }));
    pump_for(shell, 500ms);
    expect_only_covers_mapped();
  }

  // Every toplevel of the program that is not a screensaver's is off screen.
  void expect_only_covers_mapped() {
    const auto covers = testing::screensaver_toplevels();
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      auto* window = GTK_WINDOW(item->data);
      if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
          std::find(covers.begin(), covers.end(), window) != covers.end()) {
        continue;
      }
      const char* title = gtk_window_get_title(window);
      EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(window))) << (title ? title : "untitled");
    }
    g_list_free(toplevels);
  }

  void expect_only_the_right_pin_ends_it() {
    GtkShell& shell = *on_.shell;
    AppContext& app = *on_.app;
    const auto wrong = while_pumping(shell, [&] { return verify_screensaver_pin(app, "9999"); });
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(*wrong);
    pump_for(shell, 200ms);
    // By label: the page retitles its window once it has loaded.
    const auto labels = shell.window_labels();
    EXPECT_EQ(
        std::count_if(labels.begin(), labels.end(),
                      [](const std::string& label) { return label.starts_with("screensaver-"); }),
        2)
        << ::testing::PrintToString(labels);
    EXPECT_FALSE(main_shown());
    const auto right = while_pumping(shell, [&] { return verify_screensaver_pin(app, "1234"); });
    ASSERT_TRUE(right);
    EXPECT_TRUE(*right);
    screensaver_stop(app);
    EXPECT_TRUE(pump_until(shell, 60s, [&] { return main_shown(); }));
    EXPECT_EQ(shell.window_labels(), (std::vector<std::string>{"main", "viewer"}));
  }

  bool main_shown() {
    // Found once: its page titles it in its own words when it has loaded.
    if (!main_) {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (title && title_ == title) main_ = GTK_WINDOW(item->data);
      }
      g_list_free(toplevels);
    }
    return main_ && gtk_widget_get_mapped(GTK_WIDGET(main_));
  }

 private:
  ScreensaverShell& on_;
  const std::string title_ = "Tovanel under the screensaver";
  GtkWindow* main_ = nullptr;
};

// sway with the two outputs of start_headless_sway, and this process's
// toolkit on it.
Result<void, std::string> start_sway_for_the_toolkit(testing::DesktopSession& session) {
  if (auto started = testing::start_headless_sway(session, "#3060c0"); !started) return started;
  session.set_variable("GDK_BACKEND", "wayland");
  session.enter();
  ::unsetenv("DISPLAY");
  if (!GtkShell::init_toolkit()) return std::unexpected(std::string("no toolkit on sway"));
  return {};
}

// The second output takes its mode a moment after it is made.
void wait_for_both_outputs(GtkShell& shell, AppContext& app) {
  (void)pump_until(shell, 60s, [&] {
    const auto monitors = load_monitor_inventory(app);
    return monitors && monitors->size() == 2 && monitors->back().width == 1280;
  });
}

gboolean count_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  static_cast<std::vector<guint>*>(data)->push_back(event->keyval);
  return FALSE;  // the page hears it too
}

TEST(SwayScreensaver, AnOverlayOnEachOutputCoversItAndTakesTheKeys) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const Rgb background{0x30, 0x60, 0xc0};
  const auto started = start_sway_for_the_toolkit(session);
  ASSERT_TRUE(started) << started.error();

  ScreensaverShell on(session);
  GtkShell* shell = on.shell.get();
  AppContext& app = *on.app;
  wait_for_both_outputs(*shell, app);

  testing::TempDir shots;
  const Shoot grim = [&](const fs::path& file) { return testing::grim_screenshot(session, file); };
  // sway's own background first.
  const auto before = wait_for_outputs(*shell, grim, background, shots.path());
  ASSERT_TRUE(all_near(before, background)) << ::testing::PrintToString(before);

  // The main window up, then the PIN mode, which keys must reach.
  ProgramWindows windows(on);
  windows.show_main();
  ProgramWindows::turn_the_pin_on(app);
  if (::testing::Test::HasFatalFailure()) return;
  DesktopSettings settings = default_desktop_settings();
  settings.screensaver_pin_enabled = true;
  const auto opened =
      while_pumping(*shell, [&] { return open_screensaver_windows(app, settings); });
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(shell->window_labels(),
            (std::vector<std::string>{"main", "screensaver-1", "screensaver-2"}));
  windows.try_every_way_in();

  // Each output is covered whole by the page's black, over sway's background.
  const auto covered = wait_for_outputs(*shell, grim, Rgb{0, 0, 0}, shots.path());
  EXPECT_TRUE(all_near(covered, Rgb{0, 0, 0})) << ::testing::PrintToString(covered);

  std::vector<guint> keys;
  for (GtkWindow* window : testing::screensaver_toplevels()) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(count_key), &keys);
  }
  // A digit typed on a virtual keyboard of sway's seat. The keyboard is new
  // to the seat: the pause lets the client take it up and the overlay get its
  // focus before the key, and lets the page's arming time pass.
  EXPECT_EQ(while_pumping(*shell, [&] { return session.run({"wtype", "-s", "1500", "5"}); }), 0);
  for (auto until = std::chrono::steady_clock::now() + 20s;
       keys.empty() && std::chrono::steady_clock::now() < until;) {
    pump_for(*shell, 20ms);
  }
  // The toolkit may take the virtual keyboard's press for a repeat too.
  ASSERT_FALSE(keys.empty()) << "no key reached the screensaver";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), GDK_KEY_5), std::ssize(keys));

  windows.expect_only_the_right_pin_ends_it();
  // sway's background again once the program's windows are gone too.
  for (const char* label : {"main", "viewer"}) (void)shell->destroy_window(label);
  pump_for(*shell, 200ms);
  EXPECT_TRUE(shell->window_labels().empty());
  const auto after = wait_for_outputs(*shell, grim, background, shots.path());
  EXPECT_TRUE(all_near(after, background)) << ::testing::PrintToString(after);
}

// Whether every probe of each named output, in its own screenshot (grim -o),
// is black: the page's colour.
Probes probe_named_outputs(GtkShell& shell, testing::DesktopSession& session,
                           const std::vector<std::string>& outputs, const fs::path& folder) {
  Probes probes;
  for (const std::string& output : outputs) {
    const fs::path file = folder / (output + ".png");
    const bool shot = while_pumping(shell, [&] {
      return session.run({"grim", "-o", output, file.string()}) == 0;
    });
    const auto decoded = decode_image_file(file);
    if (!shot || !decoded) {
      probes.emplace_back(output, std::nullopt);
      continue;
    }
    const RgbImage rgb = to_rgb(*decoded);
    const int width = static_cast<int>(rgb.width), height = static_cast<int>(rgb.height);
    for (const auto& [x, y] :
         {std::pair{width / 2, height / 2}, std::pair{4, 4}, std::pair{width - 5, 4},
          std::pair{4, height - 5}, std::pair{width - 5, height - 5}}) {
      const std::size_t i = (std::size_t(y) * rgb.width + std::size_t(x)) * 3;
      probes.emplace_back(fmt::format("{} at {},{}", output, x, y),
                          Rgb{rgb.pixels[i], rgb.pixels[i + 1], rgb.pixels[i + 2]});
    }
  }
  return probes;
}

// Each output keeps its own overlay, found by the output's name, when sway
// lays its outputs out again: after a background set on one output (what
// "Change wallpaper now" does there), and after an output is moved, turned
// and added.
TEST(SwayScreensaver, EachOutputIsCoveredByNameAfterTheOutputsChange) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const auto started = start_sway_for_the_toolkit(session);
  ASSERT_TRUE(started) << started.error();
  ScreensaverShell on(session);
  GtkShell& shell = *on.shell;
  AppContext& app = *on.app;
  wait_for_both_outputs(shell, app);
  testing::TempDir shots;
  const fs::path picture = shots.path() / "photo.png";
  testing::write_solid_png(picture, 64, 48, {200, 120, 40});
  fs::permissions(shots.path(), fs::perms::all);
  fs::permissions(picture, fs::perms::all);

  struct Change {
    const char* what;
    std::vector<std::string> command;
    std::size_t outputs;
  };
  for (const Change& change : {
           Change{"a background set on HEADLESS-2",
                  {"output", "HEADLESS-2", "bg", picture.string(), "fill"},
                  2},
           Change{"HEADLESS-2 moved below", {"output", "HEADLESS-2", "pos", "0", "1080"}, 2},
           Change{"HEADLESS-2 turned", {"output", "HEADLESS-2", "transform", "90"}, 2},
           Change{"an output added", {"create_output"}, 3},
       }) {
    SCOPED_TRACE(change.what);
    auto command = change.command;
    command.insert(command.begin(), "swaymsg");
    ASSERT_EQ(while_pumping(shell, [&] { return session.run(command); }), 0);
    std::vector<std::string> names;
    ASSERT_TRUE(pump_until(shell, 60s, [&] {
      const auto monitors = load_monitor_inventory(app);
      if (!monitors || monitors->size() != change.outputs) return false;
      names.clear();
      for (const auto& monitor : *monitors) {
        names.push_back(std::string(monitor_output_name(monitor.device_path)));
      }
      // The toolkit has heard of every output too.
      return gdk_display_get_n_monitors(gdk_display_get_default()) ==
             static_cast<int>(change.outputs);
    }));
    const auto opened = while_pumping(
        shell, [&] { return open_screensaver_windows(app, default_desktop_settings()); });
    ASSERT_TRUE(opened) << opened.error();
    Probes probes;
    for (auto until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < until;) {
      probes = probe_named_outputs(shell, session, names, shots.path());
      if (all_near(probes, Rgb{0, 0, 0})) break;
      pump_for(shell, 200ms);
    }
    EXPECT_TRUE(all_near(probes, Rgb{0, 0, 0})) << ::testing::PrintToString(probes);
    screensaver_stop(app);
    ASSERT_TRUE(pump_until(shell, 20s, [&] { return shell.window_labels().empty(); }));
  }
}

// An idle source that never tells: the watcher only follows the outputs.
class SilentIdle final : public IdleTime {
 public:
  std::optional<std::chrono::milliseconds> idle() override { return std::nullopt; }
};

// The PIN screensaver already up while sway's outputs change: an output
// added, moved or given another mode is covered whole, each output by a
// window of its own that stays up.
TEST(SwayScreensaver, EachOutputOfALayoutChangedWhileUpIsCovered) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const auto started = start_sway_for_the_toolkit(session);
  ASSERT_TRUE(started) << started.error();
  ScreensaverShell on(session);
  GtkShell& shell = *on.shell;
  AppContext& app = *on.app;
  wait_for_both_outputs(shell, app);
  testing::TempDir shots;
  fs::permissions(shots.path(), fs::perms::all);

  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  {
    auto state = app.state.bootstrap->lock();
    ASSERT_TRUE(state);
    (*state)->settings.screensaver_pin_enabled = true;
  }
  DesktopSettings settings = default_desktop_settings();
  settings.screensaver_pin_enabled = true;
  const auto opened = while_pumping(shell, [&] { return open_screensaver_windows(app, settings); });
  ASSERT_TRUE(opened) << opened.error();
  screensaver_showing().store(true);
  std::jthread watcher = spawn_screensaver_idle_watcher(app, std::make_unique<SilentIdle>());

  struct Change {
    const char* what;
    std::vector<std::string> command;
    std::size_t outputs;
  };
  for (const Change& change : {
           Change{"an output added", {"create_output"}, 3},
           Change{"HEADLESS-2 moved below", {"output", "HEADLESS-2", "pos", "0", "1080"}, 3},
           Change{"HEADLESS-2 given another mode", {"output", "HEADLESS-2", "mode", "800x600"}, 3},
       }) {
    SCOPED_TRACE(change.what);
    auto command = change.command;
    command.insert(command.begin(), "swaymsg");
    ASSERT_EQ(while_pumping(shell, [&] { return session.run(command); }), 0);
    std::vector<std::string> names;
    ASSERT_TRUE(pump_until(shell, 60s, [&] {
      const auto monitors = load_monitor_inventory(app);
      if (!monitors || monitors->size() != change.outputs) return false;
      names.clear();
      for (const auto& monitor : *monitors) {
        names.push_back(std::string(monitor_output_name(monitor.device_path)));
      }
      return true;
    }));
    Probes probes;
    for (auto until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < until;) {
      probes = probe_named_outputs(shell, session, names, shots.path());
      if (all_near(probes, Rgb{0, 0, 0})) break;
      pump_for(shell, 200ms);
    }
    EXPECT_TRUE(all_near(probes, Rgb{0, 0, 0})) << ::testing::PrintToString(probes);
    const auto labels = shell.window_labels();
    EXPECT_EQ(labels.size(), change.outputs);
    for (GtkWindow* window : testing::screensaver_toplevels()) {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
      EXPECT_TRUE(surface && gdk_window_is_viewable(surface));
    }
  }
  // Joined on another thread: a pass may be waiting for the shell's loop.
  while_pumping(shell, [&] { watcher = {}; });
  screensaver_stop(app);
  pump_for(shell, 200ms);
}

// The idle watcher on sway's own idle notices: the screensaver it starts,
// ended by a key, comes back once the seat has been idle again, every time.
// A minute of the setting lasts 2 s here, sway's notice 500 ms.
TEST(SwayScreensaver, ItComesBackAfterEachDismissalOnceTheSeatIsIdleAgain) {
  const auto user = testing::desktop_test_user();
  if (!user) GTEST_SKIP() << "sway refuses root, and no test user can be made";
  testing::DesktopSession session("", "sway", user);
  const auto started = start_sway_for_the_toolkit(session);
  ASSERT_TRUE(started) << started.error();

  ScreensaverShell on(session);
  GtkShell& shell = *on.shell;
  AppContext& app = *on.app;
  wait_for_both_outputs(shell, app);

  // A rendered picture of the signed-in user, as the wallpaper job leaves it.
  {
    auto state = app.state.bootstrap->lock();
    ASSERT_TRUE(state);
    (*state)->email = "user-1";
    (*state)->settings.screensaver_enabled = true;
    (*state)->settings.screensaver_idle_minutes = 1;
  }
  const auto dirs = app_data_dirs(app.env, app.package);
  ASSERT_TRUE(dirs);
  const auto device = get_or_create_local_device_id(app.database, dirs->db);
  ASSERT_TRUE(device);
  RenderedImageRow row;
  row.monitor_device_path = "wayland:HEADLESS-1";
  row.monitor_name = row.monitor_device_path;
  row.photo_id = "p1";
  row.rendered_path = (on.data.path() / "p1.png").string();
  row.wallpaper_mode = "latest";
  testing::write_file(row.rendered_path, "png");
  ASSERT_TRUE(save_rendered_images(app.database, dirs->db, "user-1", *device, "k", "pool", "mons",
                                   {row}, {"p1"}));

  const auto socket = fs::path(session.environment().at("XDG_RUNTIME_DIR")) /
                      session.environment().at("WAYLAND_DISPLAY");
  auto idle = make_wayland_idle_time(socket.string(), std::chrono::steady_clock::now, 500ms);
  ASSERT_NE(idle, nullptr);
  screensaver_showing().store(false);
  std::jthread watcher = spawn_screensaver_idle_watcher(
      app, std::move(idle), {.minute = 2s, .pass_interval = 500ms, .longest_sleep = 2s});

  for (int shown = 1; shown <= 3; ++shown) {
    SCOPED_TRACE("showing " + std::to_string(shown));
    ASSERT_TRUE(pump_until(shell, 60s, [&] {
      return screensaver_showing().load() &&
             shell.window_labels() == std::vector<std::string>{"screensaver-1", "screensaver-2"};
    })) << "the screensaver did not start";
    if (shown == 3) break;
    std::vector<guint> keys;
    for (GtkWindow* window : testing::screensaver_toplevels()) {
      g_signal_connect(window, "key-press-event", G_CALLBACK(count_key), &keys);
    }
    EXPECT_EQ(while_pumping(shell, [&] { return session.run({"wtype", "-s", "1500", "5"}); }), 0);
    ASSERT_TRUE(pump_until(shell, 20s, [&] { return !keys.empty(); }))
        << "no key reached the screensaver";
    // What the page does on the key.
    screensaver_stop(app);
    ASSERT_TRUE(pump_until(shell, 20s, [&] { return shell.window_labels().empty(); }));
  }
  // Joined on another thread: a pass may be waiting for the shell's loop.
  while_pumping(shell, [&] { watcher = {}; });
  screensaver_stop(app);
  pump_for(shell, 200ms);
}

// KDE Plasma's compositor, headless: an overlay surface on each of its two
// outputs covers it whole, in KWin's own screenshot, over the main window,
// and none of the program's ways to its windows shows one.
TEST(KWinScreensaver, AnOverlayOnEachOutputCoversIt) {
  testing::DesktopSession session("", "KDE");
  ASSERT_FALSE(session.bus_address().empty());
  const auto kwin = testing::start_headless_kwin(session, "tovanel-kwin", 2);
  ASSERT_TRUE(kwin) << kwin.error();
  session.set_variable("GDK_BACKEND", "wayland");
  session.enter();
  ::unsetenv("DISPLAY");
  ASSERT_TRUE(GtkShell::init_toolkit());
  ScreensaverShell on(session);
  GtkShell& shell = *on.shell;
  AppContext& app = *on.app;
  ASSERT_TRUE(pump_until(shell, 60s, [&] {
    const auto monitors = load_monitor_inventory(app);
    return monitors && monitors->size() == 2;
  }));

  ProgramWindows windows(on);
  windows.show_main();
  ProgramWindows::turn_the_pin_on(app);
  if (::testing::Test::HasFatalFailure()) return;
  DesktopSettings settings = default_desktop_settings();
  settings.screensaver_pin_enabled = true;
  const auto opened = while_pumping(shell, [&] { return open_screensaver_windows(app, settings); });
  ASSERT_TRUE(opened) << opened.error();
  for (GtkWindow* window : testing::screensaver_toplevels()) {
    EXPECT_TRUE(gtk_layer_is_layer_window(window));
  }
  windows.try_every_way_in();
  testing::TempDir shots;
  const auto look = [&](int shot) {
    Probes probes;
    const fs::path file = shots.path() / fmt::format("kwin-{}.png", shot);
    if (!while_pumping(shell, [&] { return testing::kwin_screenshot(file); })) return probes;
    const auto decoded = decode_image_file(file);
    if (!decoded) return probes;
    const RgbImage rgb = to_rgb(*decoded);
    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{4, 4}, std::pair{795, 595},
                               std::pair{805, 4}, std::pair{1200, 300}, std::pair{1595, 595}}) {
      if (std::uint32_t(x) >= rgb.width || std::uint32_t(y) >= rgb.height) {
        probes.emplace_back(fmt::format("{},{}", x, y), std::nullopt);
        continue;
      }
      const std::size_t i = (std::size_t(y) * rgb.width + std::size_t(x)) * 3;
      probes.emplace_back(fmt::format("{},{}", x, y),
                          Rgb{rgb.pixels[i], rgb.pixels[i + 1], rgb.pixels[i + 2]});
    }
    return probes;
  };
  Probes probes;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int shot = 0; std::chrono::steady_clock::now() < deadline; ++shot) {
    probes = look(shot);
    if (all_near(probes, Rgb{0, 0, 0})) break;
    pump_for(shell, 200ms);
  }
  EXPECT_TRUE(all_near(probes, Rgb{0, 0, 0})) << ::testing::PrintToString(probes);
  windows.expect_only_the_right_pin_ends_it();
}

// On a GNOME compositor already up with the two monitors of 1920x1080 and
// 1280x1024 side by side: each PIN screensaver window is fullscreen on its own
// monitor, none of the program's other windows shows while they are up, and
// the main window is back once the right PIN has stopped them. `shoot`, when
// given, is the compositor's screenshot, which must show each monitor covered.
void expect_each_monitor_covered_alone(testing::DesktopSession& session, const Shoot& shoot) {
  session.set_variable("GDK_BACKEND", "wayland");
  session.enter();
  ::unsetenv("DISPLAY");
  ASSERT_TRUE(GtkShell::init_toolkit());
  ScreensaverShell on(session);
  GtkShell& shell = *on.shell;
  AppContext& app = *on.app;

  // The main window on screen first: GNOME gives the covers no grab, so the
  // program's own windows stay hidden while they are up.
  ProgramWindows windows(on);
  windows.show_main();
  if (::testing::Test::HasFatalFailure()) return;

  // In the PIN mode: nothing but the PIN may bring the program's windows back.
  ProgramWindows::turn_the_pin_on(app);
  if (::testing::Test::HasFatalFailure()) return;
  DesktopSettings settings = default_desktop_settings();
  settings.screensaver_pin_enabled = true;
  const testing::LoggedMessages logged;
  const auto opened = while_pumping(shell, [&] { return open_screensaver_windows(app, settings); });
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_FALSE(windows.main_shown());
  windows.try_every_way_in();
  // GNOME offers no layer-shell: nothing asks gtk-layer-shell, which would
  // say so on standard error.
  for (const auto& message : logged.said()) {
    EXPECT_EQ(message.find("Layer Shell"), std::string::npos) << message;
  }
  // Each window's size and the monitor GDK finds it on, by the window's place
  // on the screen.
  using Shown = std::tuple<int, int, int, int>;
  const std::vector<Shown> wanted = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  std::vector<Shown> shown;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       shown != wanted && std::chrono::steady_clock::now() < until;) {
    pump_for(shell, 50ms);
    shown.clear();
    for (GtkWindow* window : testing::screensaver_toplevels()) {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
      if (!surface || !(gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN)) continue;
      GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), surface);
      if (!monitor) continue;
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      // The window fills the monitor it is on.
      if (gdk_window_get_width(surface) != area.width ||
          gdk_window_get_height(surface) != area.height) {
        continue;
      }
      shown.emplace_back(area.x, area.y, area.width, area.height);
    }
    std::sort(shown.begin(), shown.end());
  }
  EXPECT_EQ(shown, wanted);
  windows.expect_only_covers_mapped();
  // The compositor's own picture of the screen: each monitor black whole,
  // the page's colour, over the program's windows and the shell's own.
  if (shoot) {
    testing::TempDir shots;
    const auto covered = wait_for_outputs(shell, shoot, Rgb{0, 0, 0}, shots.path());
    EXPECT_TRUE(all_near(covered, Rgb{0, 0, 0})) << ::testing::PrintToString(covered);
  }

  // A wrong PIN is refused and leaves every cover up; the right one is
  // taken, and the page then stops the screensaver.
  windows.expect_only_the_right_pin_ends_it();
}

TEST(MutterScreensaver, EachWindowIsFullscreenOnItsOwnMonitor) {
  testing::DesktopSession session("", "GNOME");
  ASSERT_FALSE(session.bus_address().empty());
  session.start({"mutter", "--wayland", "--no-x11", "--headless", "--virtual-monitor", "1920x1080",
                 "--virtual-monitor", "1280x1024", "--wayland-display", "tovanel-wayland"});
  ASSERT_TRUE(testing::wait_for_entry(session.home() / "runtime", "tovanel-wayland", 60s))
      << "mutter made no Wayland display";
  for (auto until = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < until;) {
    const auto listed = list_mutter_monitors(session.bus_address());
    if (listed && listed->size() == 2) break;
    std::this_thread::sleep_for(200ms);
  }
  session.set_variable("WAYLAND_DISPLAY", "tovanel-wayland");
  // mutter alone offers no screenshot to ask.
  expect_each_monitor_covered_alone(session, {});
}

// The whole GNOME shell, its panel and overview included, which must not come
// above the covers either.
TEST(GnomeShellScreensaver, EachWindowIsFullscreenOnItsOwnMonitor) {
  const testing::PrivateSystemBus system_bus;
  testing::DesktopSession session("", "GNOME");
  testing::start_headless_gnome_shell(session, system_bus);
  if (::testing::Test::HasFatalFailure()) return;
  expect_each_monitor_covered_alone(session, testing::gnome_shell_screenshot);
}

}  // namespace
}  // namespace tovanel
