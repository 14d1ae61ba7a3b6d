// The PIN screensaver through the real GTK shell on Xorg's dummy driver with
// two outputs of different sizes, under each window manager and panel a user
// may run, and on the bare server: every pixel of both monitors is the
// screensaver's, it holds the keyboard and the pointer, the keys typed reach
// it, and neither the manager's switcher, an activation of the main window
// (a panel's task button), the tray's show, a second start's hand-over nor a
// file opened with the program shows another of its windows. After it, the
// main window is back where it was.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/setup_app.hpp"
#include "app/tray.hpp"
#include "common/embedded_assets.hpp"
#include "desktops/guest_wallpaper_run.hpp"
#include "fakes/idle_shell_services.hpp"
#include "fakes/test_app.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "screensaver/idle_watcher.hpp"
#include "screensaver/screensaver_pin.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "shell/gtk_shell.hpp"
#include "support/child_process.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"
#include "support/screensaver_toplevels.hpp"
#include "support/shell_pump.hpp"
#include "support/temp_dir.hpp"
#include "viewer/viewer_window.hpp"
#include "wallpaper/monitor_inventory.hpp"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <gdk/gdkx.h>

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::NoOpener;
using testing::NoScope;

// The limit for each single wait, not for a whole test. A wait ends as soon as its condition
// holds, so a long limit costs time only when something fails.
constexpr auto kPatience = 60s;

// Two panels, one on each output, so that the first start opens no dialog.
constexpr const char* kXfcePanels = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <value type="int" value="2"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="output-name" type="string" value="DUMMY0"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
    <property name="panel-2" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="40"/>
      <property name="output-name" type="string" value="DUMMY1"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="clock"/>
    <property name="plugin-3" type="string" value="tasklist"/>
  </property>
</channel>
)";

using testing::pump_for;
using testing::while_pumping;

// Runs the shell's loop in slices of 20 ms until `done` answers true; false once kPatience has
// passed. `done` is asked before the first slice and again after each one, so it may carry state
// from look to look, as the counter of equal positions below does. The windows live on this
// thread's loop: a plain sleep here would keep them from ever drawing.
template <class F>
bool pump_until(GtkShell& shell, F done) {
  for (const auto until = std::chrono::steady_clock::now() + kPatience; !done();) {
    if (std::chrono::steady_clock::now() > until) return false;
    pump_for(shell, 20ms);
  }
  return true;
}

struct Rect {
  int x, y, width, height;
};
// The layout hold_the_lock sets up. The right monitor is 56 rows shorter than the left one (1080 -
// 1024), so a strip of the root window below it is on no monitor; counting monitor by monitor
// leaves that strip out.
constexpr Rect kMonitors[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

// How many pixels of `monitors` are not black, the page's own colour.
template <class Monitors = decltype(kMonitors)>
long uncovered_pixels(const Monitors& monitors = kMonitors) {
  // The picture is taken from the root window, so what counts is whatever lies on top at each
  // place, whichever program drew it.
  GdkWindow* root = gdk_get_default_root_window();
  long uncovered = 0;
  for (const Rect& monitor : monitors) {
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(root, monitor.x, monitor.y, monitor.width, monitor.height);
    // A picture that could not be taken counts as a whole monitor uncovered, 2073600 pixels for
    // the left one, so a failure is never mistaken for a covered screen and a waiting caller looks
    // again.
    if (!shot) return monitor.width * monitor.height;
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const int channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* pixels = gdk_pixbuf_read_pixels(shot);
    for (int y = 0; y < monitor.height; ++y) {
      for (int x = 0; x < monitor.width; ++x) {
        // Rows may be padded and pixels may have three or four bytes, so the address comes from
        // the stride and the channel count, not from the width.
        const guchar* p = pixels + y * stride + x * channels;
        // Up to 8 in every channel still passes as black. One channel above that is enough, so the
        // green root the tests paint is counted wherever it shows.
        if (p[0] > 8 || p[1] > 8 || p[2] > 8) ++uncovered;
      }
    }
    g_object_unref(shot);
  }
  return uncovered;
}

// True once the window has a GDK surface and it and its ancestors are mapped; before it is
// realized there is no surface and the answer is false. A window lying wholly under another one is
// still viewable.
bool viewable(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && gdk_window_is_viewable(surface);
}

// Null when no window has the title; the last match wins when several do. A window may have no
// title at all, hence the null check. The list is freed here, the windows in it still belong to
// GTK.
GtkWindow* toplevel_titled(std::string_view title) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    const char* named = gtk_window_get_title(GTK_WINDOW(item->data));
    if (named && title == named) found = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// Where the window's own surface starts on the root window, without the frame a manager may put
// around it. The window must be realized, so callers wait for viewable() first.
std::pair<int, int> origin(GtkWindow* window) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
  return {x, y};
}

// Whether another client can take the keyboard or the pointer now.
struct GrabTry {
  // The status codes of X's grab calls: GrabSuccess when the grab was free, AlreadyGrabbed when
  // another client has it. -1, which is none of X's codes, means the display could not be opened.
  int keyboard;
  int pointer;
};
// Opens a second connection because a grab belongs to a client: asked on the shell's own
// connection, the server would simply grant the grab again. Callers run it under while_pumping, so
// the shell's loop goes on meanwhile.
GrabTry try_grab(const std::string& display_name) {
  Display* other = XOpenDisplay(display_name.c_str());
  if (!other) return {-1, -1};
  const ::Window root = DefaultRootWindow(other);
  const int keyboard = XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  const int pointer = XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, 0, 0, CurrentTime);
  // A grab that succeeded must be given back, or the probe itself would take the input. After a
  // failed one these calls do nothing, as a client can release only its own grab.
  XUngrabKeyboard(other, CurrentTime);
  XUngrabPointer(other, CurrentTime);
  XCloseDisplay(other);
  return {keyboard, pointer};
}

// FALSE lets the event travel on to the window's own handlers, so listening does not swallow the
// key.
gboolean count_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  static_cast<std::vector<guint>*>(data)->push_back(event->keyval);
  return FALSE;
}

using DesktopStart = void (*)(testing::DesktopSession&);

// The outputs, the session and the window manager come first and GTK is initialised after them.
// Then the main window is placed, the screensaver opened over it, its cover and its grabs checked,
// the other windows called for, and the screensaver stopped to see everything return. A null
// `start_desktop` leaves the server bare.
void hold_the_lock(DesktopStart start_desktop) {
  testing::DummyDisplay display(1920, 1080, 3200, 1080);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  const auto xrandr = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xrandr");
    return testing::run_on_display(display.name(), std::move(args));
  };
  // xrandr refuses a mode that is not on the output's list, so it is added before the output is
  // switched to it.
  ASSERT_EQ(xrandr({"--addmode", "DUMMY1", "1280x1024"}), 0);
  ASSERT_EQ(
      xrandr({"--fb", "3200x1080", "--output", "DUMMY1", "--mode", "1280x1024", "--pos", "1920x0"}),
      0);
  ASSERT_EQ(xrandr({"--query"}), 0);
  testing::DesktopSession session(display.name(), "XFCE");
  ASSERT_FALSE(session.bus_address().empty());
  session.enter();
  // On a black root an uncovered monitor would pass for a covered one.
  ASSERT_EQ(testing::run_on_display(display.name(), {"xsetroot", "-solid", "green"}), 0);
  if (start_desktop) start_desktop(session);
  // A failed ASSERT or a skip inside start_desktop returns only from that function; without this
  // check the test would go on with no window manager.
  if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
  ASSERT_TRUE(GtkShell::init_toolkit());

  ApplicationContext context = generate_context(embedded_ui_files()).value();
  NoOpener opener;
  NoScope scope;
  testing::TempDir profile;
  ShellOptions options;
  options.profile_folder = profile.path();
  // The close callback has to be in the options before the shell exists, so it reaches the shell
  // through this pointer and answers false while it is null.
  GtkShell* shell_ptr = nullptr;
  options.on_close_request = [&](const std::string& label) {
    return shell_ptr && handle_close_request(*shell_ptr, label, {});
  };
  auto shell = std::make_unique<GtkShell>(context, opener, scope, options);
  shell_ptr = shell.get();
  testing::TestApp doubles;
  // Copied before make_desktop_facilities, which is handed this environment and so works from the
  // session's variables.
  for (const auto& [key, value] : session.environment()) doubles.env.set(key, value);
  testing::TempDir data;
  doubles.env.set("APPDATA", data.path().string());
  auto desktop = make_desktop_facilities(doubles.env, data.path() / "desktop");
  AppContext app = doubles.context_with({.shell = shell.get(), .desktop = desktop.wallpaper.get()});

  // The main window as the user left it, on the second monitor.
  WindowConfig main = context.main_window;
  main.title = "Tovanel lock test";
  ASSERT_TRUE(shell->create_window(main));
  GtkWindow* main_window = nullptr;
  ASSERT_TRUE(pump_until(*shell, [&] {
    main_window = toplevel_titled(main.title);
    return main_window && viewable(main_window);
  }));
  // Wholly inside the second monitor, which spans x 1920 to 3200 and y 0 to 1024: the window ends
  // at x 2800 and y 700.
  ASSERT_TRUE(shell->set_window_rect("main", PhysicalRect{2100, 200, 700, 500}));
  // Wherever the manager lets it stand: the same place over ten looks.
  std::pair<int, int> left_at = origin(main_window);
  int same = 0;
  ASSERT_TRUE(pump_until(*shell, [&] {
    const auto now = origin(main_window);
    // One move starts the count again. With 20 ms of pumping between looks, ten equal ones mean
    // about 200 ms at rest.
    same = now == left_at ? same + 1 : 0;
    left_at = now;
    return same >= 10;
  }));
  const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(main_window)));

  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  DesktopSettings settings = default_desktop_settings();
  settings.screensaver_pin_enabled = true;
  // Called straight from here, the shell's loop would stand still until the call returned;
  // while_pumping keeps it turning while the windows are made.
  const auto opened =
      while_pumping(*shell, [&] { return open_screensaver_windows(app, settings); });
  ASSERT_TRUE(opened) << opened.error();

  long uncovered = 0;
  EXPECT_TRUE(pump_until(*shell, [&] { return (uncovered = uncovered_pixels()) == 0; }))
      << uncovered << " pixels not the screensaver's";
  // Being covered would not be enough here, the window must be unmapped.
  EXPECT_FALSE(viewable(main_window));
  for (GtkWindow* cover : testing::screensaver_toplevels()) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(cover));
    ASSERT_NE(surface, nullptr);
    XWindowAttributes attributes{};
    XGetWindowAttributes(GDK_WINDOW_XDISPLAY(surface), GDK_WINDOW_XID(surface), &attributes);
    // Asked of the X server itself. A window with this flag bypasses the window manager, which
    // then neither places, frames nor restacks it.
    EXPECT_TRUE(attributes.override_redirect);
  }
  GrabTry grabs{};
  EXPECT_TRUE(pump_until(*shell,
                         [&] {
                           grabs = while_pumping(*shell, [&] { return try_grab(display.name()); });
                           // This proves that some other client holds both grabs, not which one;
                           // the key sent below shows that the input ends at the screensaver.
                           return grabs.keyboard == AlreadyGrabbed &&
                                  grabs.pointer == AlreadyGrabbed;
                         }))
      << grabs.keyboard << " " << grabs.pointer;

  std::vector<guint> keys;
  // The key may arrive at the window of either monitor, so both are listened to.
  for (GtkWindow* cover : testing::screensaver_toplevels()) {
    g_signal_connect(cover, "key-press-event", G_CALLBACK(count_key), &keys);
  }
  const auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return while_pumping(*shell, [&] { return testing::run_on_display(display.name(), args); });
  };
  // 5 is no digit of the PIN 1234. The exit code says only that the key was sent; its arrival is
  // checked next.
  EXPECT_EQ(xdotool({"key", "5"}), 0);
  EXPECT_TRUE(pump_until(*shell, [&] { return !keys.empty(); })) << "no key reached it";

  // Every way to the program's other windows, while it runs.
  (void)xdotool({"key", "alt+Tab"});
  (void)xdotool({"windowactivate", std::to_string(xid)});
  show_main_window(*shell, app_log(app));
  ASSERT_TRUE(while_pumping(*shell, [&] { return open_viewer_window(*shell, "", {}); }));
  // The checks that follow are for windows that must not appear, so there is no event to wait for;
  // a fixed second gives a wrong one time to show.
  pump_for(*shell, 1s);
  EXPECT_FALSE(viewable(main_window));
  // The viewer's page titles its window in its own words: it is the window
  // that is neither the main window nor a screensaver's.
  GtkWindow* viewer = nullptr;
  const auto covers = testing::screensaver_toplevels();
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // The type check leaves out popups such as menus and tooltips, which GTK lists among its
    // toplevels too.
    if (window != main_window && std::find(covers.begin(), covers.end(), window) == covers.end() &&
        gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      viewer = window;
    }
  }
  g_list_free(toplevels);
  ASSERT_NE(viewer, nullptr);
  // Opening the viewer succeeded and its window exists, yet it stays unmapped until the
  // screensaver stops.
  EXPECT_FALSE(viewable(viewer));
  EXPECT_EQ(uncovered = uncovered_pixels(), 0) << "pixels not the screensaver's";
  EXPECT_EQ(shell->window_labels(),
            (std::vector<std::string>{"main", "screensaver-1", "screensaver-2", "viewer"}));

  // What the right PIN does.
  screensaver_stop(app);
  EXPECT_TRUE(pump_until(*shell, [&] { return viewable(main_window) && viewable(viewer); }));
  std::pair<int, int> back_at;
  // A manager may place a window anew when it is mapped again, so the position is waited for and
  // must match to the pixel.
  EXPECT_TRUE(pump_until(*shell, [&] { return (back_at = origin(main_window)) == left_at; }))
      << back_at.first << "," << back_at.second << " not " << left_at.first << ","
      << left_at.second;
  grabs = while_pumping(*shell, [&] { return try_grab(display.name()); });
  EXPECT_EQ(grabs.keyboard, GrabSuccess);
  EXPECT_EQ(grabs.pointer, GrabSuccess);
}

// The panel's layout is written before any of XFCE's programs starts, since their settings are
// read from this file. The manager must be ready before the panel opens its windows.
void start_xfce(testing::DesktopSession& session) {
  const fs::path channels = fs::path(session.environment().at("XDG_CONFIG_HOME")) / "xfce4" /
                            "xfconf" / "xfce-perchannel-xml";
  fs::create_directories(channels);
  testing::write_file(channels / "xfce4-panel.xml", kXfcePanels);
  session.start({"xfwm4", "--compositor=off"});
  ASSERT_TRUE(session.wait_for_window_manager(kPatience)) << "xfwm4 did not start";
  session.start({"xfce4-panel"});
  ASSERT_TRUE(session.wait_for_window("xfce4-panel", kPatience)) << "xfce4-panel did not start";
}

void start_mate(testing::DesktopSession& session) {
  session.start({"marco", "--no-composite"});
  ASSERT_TRUE(session.wait_for_window_manager(kPatience)) << "marco did not start";
  session.start({"mate-panel"});
  ASSERT_TRUE(session.wait_for_window("mate-panel", kPatience)) << "mate-panel did not start";
}

// The skip returns only from here; hold_the_lock then sees IsSkipped and ends the test. The
// variable turns compositing off and must be set before KWin starts, which inherits it.
void start_kwin(testing::DesktopSession& session) {
  if (!fs::exists("/usr/bin/kwin_x11")) GTEST_SKIP() << "kwin_x11 is not installed";
  session.set_variable("KWIN_COMPOSE", "N");
  session.start({"kwin_x11"});
  ASSERT_TRUE(session.wait_for_window_manager(kPatience)) << "kwin_x11 did not start";
}

// With no manager nothing answers alt+Tab or the activation, which is why hold_the_lock ignores
// the exit codes of those two.
TEST(XScreensaverLock, HoldsOnABareServer) {
  hold_the_lock(nullptr);
}

TEST(XScreensaverLock, HoldsUnderXfwm4AndXfcePanel) {
  hold_the_lock(start_xfce);
}

TEST(XScreensaverLock, HoldsUnderMarcoAndMatePanel) {
  hold_the_lock(start_mate);
}

TEST(KWinX11ScreensaverLock, HoldsUnderKwin) {
  hold_the_lock(start_kwin);
}

// An idle source that never tells: the watcher only follows the monitors.
class SilentIdle final : public IdleTime {
 public:
  std::optional<std::chrono::milliseconds> idle() override { return std::nullopt; }
};

// The monitors of the layout now, from the program's own inventory.
std::vector<Rect> monitors_now(AppContext& app) {
  // An inventory that cannot be read gives an empty list, which matches no expected layout, so a
  // caller waiting on the count keeps waiting.
  std::vector<Rect> rects;
  if (auto monitors = load_monitor_inventory(app)) {
    for (const auto& m : *monitors) {
      rects.push_back({m.left, m.top, static_cast<int>(m.width), static_cast<int>(m.height)});
    }
  }
  return rects;
}

// `xrandr` holds the arguments without the program's name; `monitors` is the whole layout expected
// afterwards, not just what changed.
struct LayoutChange {
  const char* what;
  std::vector<std::string> xrandr;
  std::vector<Rect> monitors;
};

// A monitor that comes, moves, changes its mode or goes while the PIN
// screensaver is up: every monitor of the new layout is the screensaver's,
// the grab holds throughout, and a window stays on every monitor that is left.
// One display and toolkit per process: each change is a case of its own.
void follow_the_layout(const LayoutChange& change, DesktopStart start_desktop = nullptr) {
  {
    SCOPED_TRACE(change.what);
    // Room for the largest layouts of the cases: 4480 is 1920 + 1280 + 1280 for three outputs in a
    // row, 2104 is 1080 + 1024 for one below the other.
    testing::DummyDisplay display(1920, 1080, 4480, 2104);
    if (display.failure()) GTEST_SKIP() << *display.failure();
    const auto xrandr = [&](std::vector<std::string> args) {
      args.insert(args.begin(), "xrandr");
      return testing::run_on_display(display.name(), std::move(args));
    };
    ASSERT_EQ(xrandr({"--addmode", "DUMMY1", "1280x1024"}), 0);
    // DUMMY2 only learns the mode here and stays off until a case turns it on.
    ASSERT_EQ(xrandr({"--addmode", "DUMMY2", "1280x1024"}), 0);
    ASSERT_EQ(xrandr({"--fb", "3200x1080", "--output", "DUMMY1", "--mode", "1280x1024", "--pos",
                      "1920x0"}),
              0);
    testing::DesktopSession session(display.name(), "XFCE");
    session.enter();
    ASSERT_EQ(testing::run_on_display(display.name(), {"xsetroot", "-solid", "green"}), 0);
    if (start_desktop) start_desktop(session);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    ASSERT_TRUE(GtkShell::init_toolkit());

    ApplicationContext context = generate_context(embedded_ui_files()).value();
    NoOpener opener;
    NoScope scope;
    testing::TempDir profile;
    ShellOptions options;
    options.profile_folder = profile.path();
    auto shell = std::make_unique<GtkShell>(context, opener, scope, options);
    testing::TestApp doubles;
    for (const auto& [key, value] : session.environment()) doubles.env.set(key, value);
    testing::TempDir data;
    doubles.env.set("APPDATA", data.path().string());
    auto desktop = make_desktop_facilities(doubles.env, data.path() / "desktop");
    AppContext app =
        doubles.context_with({.shell = shell.get(), .desktop = desktop.wallpaper.get()});

    ASSERT_TRUE(set_screensaver_pin(app, "1234"));
    {
      // The watcher is given only the app, so the setting must be in the shared state as well as
      // in the settings passed below. The block ends the lock before anything else may want the
      // state.
      auto state = app.state.bootstrap->lock();
      ASSERT_TRUE(state);
      (*state)->settings.screensaver_pin_enabled = true;
    }
    DesktopSettings settings = default_desktop_settings();
    settings.screensaver_pin_enabled = true;
    const auto opened =
        while_pumping(*shell, [&] { return open_screensaver_windows(app, settings); });
    ASSERT_TRUE(opened) << opened.error();
    screensaver_showing().store(true);
    std::jthread watcher = spawn_screensaver_idle_watcher(app, std::make_unique<SilentIdle>());
    long uncovered = 0;
    ASSERT_TRUE(pump_until(*shell, [&] { return (uncovered = uncovered_pixels()) == 0; }))
        << uncovered << " pixels not the screensaver's";
    GrabTry grabs{};
    // Cover and grabs must stand before the change, or the checks after it would prove nothing
    // about following it.
    ASSERT_TRUE(pump_until(*shell, [&] {
      grabs = while_pumping(*shell, [&] { return try_grab(display.name()); });
      return grabs.keyboard == AlreadyGrabbed && grabs.pointer == AlreadyGrabbed;
    }));

    ASSERT_EQ(while_pumping(*shell, [&] { return xrandr(change.xrandr); }), 0);
    // This waits only where the number of monitors changes. For a moved or resized output it is
    // two before and after, so it passes at once and the pixel count below does the waiting.
    ASSERT_TRUE(
        pump_until(*shell, [&] { return monitors_now(app).size() == change.monitors.size(); }));
    EXPECT_TRUE(
        pump_until(*shell, [&] { return (uncovered = uncovered_pixels(change.monitors)) == 0; }))
        << uncovered << " pixels not the screensaver's";
    std::vector<std::string> labels;
    // One window per monitor, numbered from 1: three monitors give screensaver-1 to screensaver-3.
    // No main window is made in this test, so a label left over from the old layout fails the
    // comparison.
    for (std::size_t i = 1; i <= change.monitors.size(); ++i) {
      labels.push_back("screensaver-" + std::to_string(i));
    }
    EXPECT_TRUE(pump_until(*shell, [&] { return shell->window_labels() == labels; }));
    for (GtkWindow* cover : testing::screensaver_toplevels()) EXPECT_TRUE(viewable(cover));
    // A single look without waiting, so a grab missing at this moment is not given time to come
    // back.
    grabs = while_pumping(*shell, [&] { return try_grab(display.name()); });
    EXPECT_EQ(grabs.keyboard, AlreadyGrabbed);
    EXPECT_EQ(grabs.pointer, AlreadyGrabbed);

    // Joined on another thread: a pass may be waiting for the shell's loop.
    while_pumping(*shell, [&] { watcher = {}; });
    // The watcher has ended by now, so none of its passes can work on the windows during the stop.
    screensaver_stop(app);
    pump_for(*shell, 200ms);
    grabs = while_pumping(*shell, [&] { return try_grab(display.name()); });
    EXPECT_EQ(grabs.keyboard, GrabSuccess);
  }
}

const LayoutChange kThirdOutputTurnedOn{
    "a third output turned on",
    {"--fb", "4480x1080", "--output", "DUMMY2", "--mode", "1280x1024", "--pos", "3200x0"},
    {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {3200, 0, 1280, 1024}}};
// No mode is given, so DUMMY1 keeps 1280x1024. It is narrower than DUMMY0 above it: the 640
// columns to its right are on no monitor and are not counted.
const LayoutChange kOutputMovedBelow{"DUMMY1 moved below DUMMY0",
                                     {"--fb", "1920x2104", "--output", "DUMMY1", "--pos", "0x1080"},
                                     {{0, 0, 1920, 1080}, {0, 1080, 1280, 1024}}};

TEST(XScreensaverLayout, CoversAThirdOutputTurnedOnWhileUp) {
  follow_the_layout(kThirdOutputTurnedOn);
}

TEST(XScreensaverLayout, FollowsAnOutputMovedWhileUp) {
  follow_the_layout(kOutputMovedBelow);
}

// The same with a window manager and panels, which place and stack what
// comes with a new layout: a panel's window on the new output stays under.
TEST(XScreensaverLayout, CoversAThirdOutputTurnedOnWhileUpUnderXfwm4AndXfcePanel) {
  follow_the_layout(kThirdOutputTurnedOn, start_xfce);
}

TEST(XScreensaverLayout, FollowsAnOutputMovedWhileUpUnderMarcoAndMatePanel) {
  follow_the_layout(kOutputMovedBelow, start_mate);
}

// The position is not given and stays at 1920x0, so the window there has to grow by 640 columns
// and 56 rows to cover the new mode.
TEST(XScreensaverLayout, FollowsAnOutputResizedWhileUp) {
  follow_the_layout({"DUMMY1 given a larger mode",
                     {"--fb", "3840x1080", "--output", "DUMMY1", "--mode", "1920x1080"},
                     {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}});
}

// The labels must shrink to screensaver-1 alone, and the grab must outlive the closed window.
TEST(XScreensaverLayout, ClosesTheWindowOfAnOutputTurnedOffWhileUp) {
  follow_the_layout({"DUMMY1 turned off", {"--output", "DUMMY1", "--off"}, {{0, 0, 1920, 1080}}});
}

}  // namespace
}  // namespace tovanel
