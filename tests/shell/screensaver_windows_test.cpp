// Screensaver windows on a real X server through the GTK shell: two monitors
// made with xrandr, each covered by its window, one no window manager
// manages, which a close leaves open.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "app/setup_app.hpp"
#include "common/embedded_assets.hpp"
#include "fakes/idle_shell_services.hpp"
#include "fakes/test_app.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "platform/idle_time.hpp"
#include "screensaver/screensaver_pin.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "shell/gtk_shell.hpp"
#include "support/child_process.hpp"
#include "support/screensaver_toplevels.hpp"
#include "support/temp_dir.hpp"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <gdk/gdkx.h>

namespace tovanel {
namespace {

using namespace std::chrono_literals;

using testing::NoOpener;
using testing::NoScope;

int run(std::vector<std::string> argv) {
  testing::ChildProcess child(std::move(argv));
  return child.wait(20s);
}

struct Placed {
  int x, y, width, height;
  friend bool operator==(const Placed&, const Placed&) = default;
};

TEST(ScreensaverWindows, CoverTheirMonitorsAndStayOpenOnAClose) {
  ApplicationContext context = generate_context(embedded_ui_files()).value();
  NoOpener opener;
  NoScope scope;
  testing::TempDir profile;
  GtkShell* shell_ptr = nullptr;
  ShellOptions options;
  options.profile_folder = profile.path();
  options.on_close_request = [&](const std::string& label) {
    return shell_ptr && handle_close_request(*shell_ptr, label, {});
  };
  // A connection held from here on: without a client left, Xvfb resets itself,
  // monitors included. GDK reads the monitors when it connects, so they come first.
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  auto keeper = make_x11_idle_time(std::string(display));
  ASSERT_TRUE(keeper->idle());
  ASSERT_EQ(run({"xrandr", "--setmonitor", "ss-left", "960/254x1080/286+0+0", "screen"}), 0);
  ASSERT_EQ(run({"xrandr", "--setmonitor", "ss-right", "960/254x1080/286+960+0", "none"}), 0);
  auto shell = std::make_unique<GtkShell>(context, opener, scope, std::move(options));
  shell_ptr = shell.get();

  testing::TestApp doubles;
  // The real desktop's monitor list: GDK leaves out monitors without an output.
  doubles.env.set("DISPLAY", display);
  testing::TempDir desktop_state;
  auto desktop = make_desktop_facilities(doubles.env, desktop_state.path());
  AppContext app = doubles.context_with({.shell = shell.get(), .desktop = desktop.wallpaper.get()});
  auto opened = std::async(std::launch::async, [&] {
    return open_screensaver_windows(app, default_desktop_settings());
  });
  while (opened.wait_for(1ms) != std::future_status::ready) shell->run_pending_events();
  ASSERT_TRUE(opened.get());
  EXPECT_EQ(shell->window_labels(), (std::vector<std::string>{"screensaver-1", "screensaver-2"}));

  const std::vector<Placed> wanted = {{0, 0, 960, 1080}, {960, 0, 960, 1080}};
  std::vector<Placed> placed;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < deadline;) {
    shell->run_pending_events();
    placed.clear();
    for (GtkWindow* window : testing::screensaver_toplevels()) {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
      if (!surface || !gtk_widget_get_visible(GTK_WIDGET(window))) continue;
      int x = 0, y = 0;
      gdk_window_get_origin(surface, &x, &y);
      placed.push_back({x, y, gdk_window_get_width(surface), gdk_window_get_height(surface)});
    }
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.x < b.x; });
    if (placed == wanted) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed, wanted);
  for (GtkWindow* window : testing::screensaver_toplevels()) {
    EXPECT_FALSE(gtk_window_get_decorated(window));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(window));
    // Out of any window manager's hands: placed where the monitor is, on
    // the one GDK lists (with the output) and on the one it does not alike.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    XWindowAttributes attributes{};
    XGetWindowAttributes(GDK_WINDOW_XDISPLAY(surface), GDK_WINDOW_XID(surface), &attributes);
    EXPECT_TRUE(attributes.override_redirect);
  }

  // What the window manager's close button does: a delete event on each window.
  for (GtkWindow* window : testing::screensaver_toplevels()) gtk_window_close(window);
  for (int i = 0; i < 50; ++i) shell->run_pending_events();
  EXPECT_EQ(shell->window_labels(), (std::vector<std::string>{"screensaver-1", "screensaver-2"}));

  screensaver_stop(app);
  for (int i = 0; i < 50; ++i) shell->run_pending_events();
  EXPECT_TRUE(shell->window_labels().empty());
}

// The real shell on the test display and the program's handle over it, with
// a data folder of its own.
struct ShellAndApp {
  ShellAndApp() {
    options.profile_folder = profile.path();
    shell = std::make_unique<GtkShell>(context, opener, scope, options);
    doubles.env.set("APPDATA", data.path().string());
    app.emplace(doubles.context_with({.shell = shell.get()}));
  }

  ApplicationContext context = generate_context(embedded_ui_files()).value();
  NoOpener opener;
  NoScope scope;
  testing::TempDir profile;
  ShellOptions options;
  std::unique_ptr<GtkShell> shell;
  testing::TestApp doubles;
  testing::TempDir data;
  std::optional<AppContext> app;
};

// Another client holding the keyboard and the pointer (a menu open, a
// switcher up) does not keep the screensaver from starting, nor leaves it
// without its grab: it stays up, asks again, and holds both once let go.
TEST(ScreensaverWindows, StayUpAndTakeTheGrabOnceAnotherClientLetsGo) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  Display* other = XOpenDisplay(display);
  ASSERT_NE(other, nullptr);
  const ::Window root = DefaultRootWindow(other);
  ASSERT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  ASSERT_EQ(XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0,
                         CurrentTime),
            GrabSuccess);
  XSync(other, False);

  ShellAndApp on;
  auto& shell = on.shell;
  AppContext& app = *on.app;
  const auto pin = set_screensaver_pin(app, "1234");
  ASSERT_TRUE(pin) << text(pin.error());
  DesktopSettings settings = default_desktop_settings();
  settings.screensaver_pin_enabled = true;
  auto opened =
      std::async(std::launch::async, [&] { return open_screensaver_windows(app, settings); });
  while (opened.wait_for(1ms) != std::future_status::ready) shell->run_pending_events();
  ASSERT_TRUE(opened.get());

  const auto covers_mapped = [&] {
    const auto covers = testing::screensaver_toplevels();
    return !covers.empty() && std::all_of(covers.begin(), covers.end(), [](GtkWindow* window) {
      return gtk_widget_get_mapped(GTK_WIDGET(window));
    });
  };
  const auto pump_until = [&](auto done) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s; !done();) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      shell->run_pending_events();
      std::this_thread::sleep_for(10ms);
    }
    return true;
  };
  ASSERT_TRUE(pump_until(covers_mapped));
  // Still the other client's: the screensaver is up without it, asking.
  shell->run_pending_events();
  EXPECT_TRUE(covers_mapped());

  XUngrabKeyboard(other, CurrentTime);
  XUngrabPointer(other, CurrentTime);
  XSync(other, False);
  EXPECT_TRUE(pump_until([&] {
    const int keyboard =
        XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const int pointer = XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, 0, 0, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(other, CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(other, CurrentTime);
    XSync(other, False);
    return keyboard == AlreadyGrabbed && pointer == AlreadyGrabbed;
  })) << "the screensaver never took the keyboard and the pointer";
  EXPECT_TRUE(covers_mapped());
  XCloseDisplay(other);

  screensaver_stop(app);
  for (int i = 0; i < 50; ++i) shell->run_pending_events();
  EXPECT_TRUE(shell->window_labels().empty());
}

// What a file dialog went through while the screensaver came and went; each
// step runs on the dialog's own loop, which holds the main loop until it ends.
struct DialogThroughScreensaver {
  GtkShell* shell = nullptr;
  AppContext* app = nullptr;
  std::chrono::steady_clock::time_point give_up;
  int step = 0;
  GtkWidget* dialog = nullptr;
  std::future<Result<void, CommandError>> opened;
  std::future<void> stopped;
  bool opened_ok = false;
  bool hidden_while_up = false;
  bool shown_after = false;
};

GtkWidget* visible_file_dialog() {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

gboolean step_dialog_through_screensaver(gpointer data) {
  auto& run = *static_cast<DialogThroughScreensaver*>(data);
  const auto ready = [](auto& future) {
    return future.valid() && future.wait_for(0s) == std::future_status::ready;
  };
  if (run.step == 0) {
    run.dialog = visible_file_dialog();
    if (run.dialog) {
      run.opened = std::async(std::launch::async, [&run] {
        return open_screensaver_windows(*run.app, default_desktop_settings());
      });
      run.step = 1;
    }
  } else if (run.step == 1 && ready(run.opened)) {
    const auto covers = testing::screensaver_toplevels();
    const bool up = !covers.empty() && std::all_of(covers.begin(), covers.end(), [](GtkWindow* w) {
      return gtk_widget_get_mapped(GTK_WIDGET(w));
    });
    if (up) {
      run.opened_ok = run.opened.get().has_value();
      run.hidden_while_up = !gtk_widget_get_mapped(run.dialog);
      run.stopped = std::async(std::launch::async, [&run] { screensaver_stop(*run.app); });
      run.step = 2;
    }
  } else if (run.step == 2 && ready(run.stopped) && gtk_widget_get_mapped(run.dialog)) {
    run.shown_after = true;
    gtk_dialog_response(GTK_DIALOG(run.dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  // A step that never comes fails the test rather than leaving it in the dialog's loop.
  if (std::chrono::steady_clock::now() > run.give_up) {
    if (GtkWidget* dialog = run.dialog ? run.dialog : visible_file_dialog()) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// A file dialog open as the screensaver comes (an export's save dialog) is
// not left over it: hidden while it is up, shown again once it ends, and
// still answered as its user chooses.
TEST(ScreensaverWindows, HideAnOpenFileDialogUntilTheyEnd) {
  // The file chooser keeps its settings; a test machine has no dconf to take them.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  ShellAndApp on;
  auto& shell = on.shell;
  AppContext& app = *on.app;

  DialogThroughScreensaver run;
  run.shell = shell.get();
  run.app = &app;
  run.give_up = std::chrono::steady_clock::now() + 120s;
  g_timeout_add(20, &step_dialog_through_screensaver, &run);
  const FileDialogRequest request{"Export", "photo.png", FileTypeFilter{"PNG", {"png"}},
                                  std::nullopt, ""};
  auto chosen = std::async(std::launch::async, [&] { return shell->pick_save_file(request); });
  while (chosen.wait_for(1ms) != std::future_status::ready) shell->run_pending_events();

  EXPECT_EQ(chosen.get(), std::nullopt);
  EXPECT_EQ(run.step, 2) << "the dialog, the screensaver or its end never came";
  EXPECT_TRUE(run.opened_ok);
  EXPECT_TRUE(run.hidden_while_up) << "the dialog stayed on screen over the screensaver";
  EXPECT_TRUE(run.shown_after) << "the dialog did not come back";
  for (int i = 0; i < 50; ++i) shell->run_pending_events();
  EXPECT_TRUE(shell->window_labels().empty());
}

}  // namespace
}  // namespace tovanel
