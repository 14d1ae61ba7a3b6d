// Where the shell's new windows open on a display of two real monitors too
// small for the viewer's own size, without a window manager and under xfwm4:
// on the main window's monitor while it shows, else on the pointer's, and
// whole there, the window manager's frame included.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/embedded_assets.hpp"
#include "fakes/idle_shell_services.hpp"
#include "shell/gtk_shell.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "viewer/viewer_window.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

using testing::NoOpener;
using testing::NoScope;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool within(const Rect& outer) const {
    return x >= outer.x && y >= outer.y && x + width <= outer.x + outer.width &&
           y + height <= outer.y + outer.height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

std::string text(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
         "+" + std::to_string(r.y);
}

// The shell's windows: top-level windows holding a web view.
std::set<GtkWindow*> toplevels() {
  std::set<GtkWindow*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child && WEBKIT_IS_WEB_VIEW(child)) found.insert(GTK_WINDOW(item->data));
  }
  g_list_free(all);
  return found;
}

// The frame of `window` on the screen while it shows; with a window manager,
// once that has framed it.
std::optional<Rect> shown_frame(GtkWindow* window, bool managed) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || !gdk_window_is_viewable(surface)) return std::nullopt;
  GdkRectangle outer;
  gdk_window_get_frame_extents(surface, &outer);
  if (managed && outer.height <= gdk_window_get_height(surface)) return std::nullopt;
  return Rect{outer.x, outer.y, outer.width, outer.height};
}

// Turns the main loop until `window` shows with a frame that `wanted` takes.
std::optional<Rect> frame_once(GtkShell& shell, GtkWindow* window, bool managed,
                               const std::function<bool(const Rect&)>& wanted) {
  std::optional<Rect> frame;
  testing::wait_until([&] {
    shell.run_pending_events();
    frame = shown_frame(window, managed);
    return frame && wanted(*frame);
  });
  return frame;
}

// The one top-level window that `create` makes.
GtkWindow* made_by(GtkShell& shell, const std::function<void()>& create) {
  const auto before = toplevels();
  create();
  shell.run_pending_events();
  for (GtkWindow* window : toplevels()) {
    if (!before.contains(window)) return window;
  }
  return nullptr;
}

void new_windows_open_whole_on_the_right_monitor(bool under_xfwm4) {
  testing::DummyDisplay display(1024, 768);
  if (display.failure()) GTEST_SKIP() << *display.failure();
  const char* previous = std::getenv("DISPLAY");
  const std::string restore = previous ? previous : "";
  ::setenv("DISPLAY", display.name().c_str(), 1);
  std::optional<testing::DesktopSession> session;
  if (under_xfwm4) {
    session.emplace(display.name(), "XFCE");
    session->start({"xfwm4"});
    ASSERT_TRUE(session->wait_for_window_manager(60s)) << "xfwm4 did not start";
  }
  const Rect left{0, 0, 1024, 768};
  const Rect right{1024, 0, 1024, 768};

  ApplicationContext context = generate_context(embedded_ui_files()).value();
  NoOpener opener;
  NoScope scope;
  testing::TempDir profile;
  ShellOptions options;
  options.profile_folder = profile.path();
  GtkShell shell(context, opener, scope, std::move(options));

  // The main window on the right monitor; the pointer on the left one.
  ASSERT_EQ(testing::run_on_display(display.name(), {"xdotool", "mousemove", "200", "200"}), 0);
  GtkWindow* main = made_by(shell, [&] { ASSERT_TRUE(shell.create_window(context.main_window)); });
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(shell.set_window_rect("main", {1024 + 40, 20, 940, 700}));
  const auto moved =
      frame_once(shell, main, under_xfwm4, [](const Rect& r) { return r.x >= 1024; });
  ASSERT_TRUE(moved && moved->x >= 1024)
      << "the main window is not on the right monitor: " << (moved ? text(*moved) : "not shown");

  const struct {
    const char* name;
    bool main_shown;
    const char* pointer_x;
    Rect monitor;
  } cases[] = {{"the main window's monitor", true, "200", right},
               {"the pointer's monitor, with the main window hidden", false, "1500", right},
               {"the pointer's monitor on the left", false, "200", left}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.main_shown) {
      ASSERT_TRUE(shell.hide_window("main"));
    }
    shell.run_pending_events();
    ASSERT_EQ(testing::run_on_display(display.name(), {"xdotool", "mousemove", c.pointer_x, "300"}),
              0);
    GtkWindow* viewer =
        made_by(shell, [&] { ASSERT_TRUE(shell.create_window(viewer_window_config("en"))); });
    ASSERT_NE(viewer, nullptr);
    // Under a window manager, the frame it settled on: that can take a turn or two.
    const auto frame =
        frame_once(shell, viewer, under_xfwm4, [&](const Rect& r) { return r.within(c.monitor); });
    ASSERT_TRUE(frame) << "the viewer did not show";
    EXPECT_TRUE(frame->within(c.monitor)) << text(*frame) << " on " << text(c.monitor);
    ASSERT_TRUE(shell.destroy_window("viewer"));
    shell.run_pending_events();
  }
  if (restore.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", restore.c_str(), 1);
  }
}

TEST(WindowPlacement, NewWindowsOpenWholeOnTheMonitorOfTheMainWindowOrThePointer) {
  new_windows_open_whole_on_the_right_monitor(false);
}

TEST(WindowPlacement, NewWindowsOpenWholeUnderXfwm4) {
  new_windows_open_whole_on_the_right_monitor(true);
}

}  // namespace
}  // namespace tovanel
