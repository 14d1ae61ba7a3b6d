// The tool the end-to-end suite and the resting benchmark close windows with,
// on a display that runs no window manager.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "support/virtual_display.hpp"

// Last: Xlib's macros would rename what the headers above declare.
#include <gdk/gdkx.h>

namespace tovanel {
namespace {

using namespace std::chrono_literals;

struct Closing {
  GtkWidget* window = nullptr;
  bool asked = false;
  bool destroyed = false;
};

int close_with_tool(GtkWidget* window) {
  const auto id = gdk_x11_window_get_xid(gtk_widget_get_window(window));
  testing::ChildProcess tool(
      {TOVANEL_TEST_HELPER_DIR "/programs/display/tovanel-close-window", std::to_string(id)});
  return tool.wait(30s);
}

void pump_until(const bool& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(5ms);
  }
}

// Sent to a tooltip's popup, the close message destroyed it under GTK, whose
// tooltip kept using the freed window: a flood of criticals on the next hover
// of the tray icon. Sent to the docked tray icon, it destroyed the icon,
// which the status icon then made and docked anew.
TEST(CloseWindowTool, ClosesATopLevelWindowOnly) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  Closing normal{gtk_window_new(GTK_WINDOW_TOPLEVEL)};
  Closing popup{gtk_window_new(GTK_WINDOW_POPUP)};
  // As a tray icon docks: a plug in another window's socket.
  GtkWidget* host = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* socket = gtk_socket_new();
  gtk_container_add(GTK_CONTAINER(host), socket);
  gtk_widget_show_all(host);
  Closing plug{gtk_plug_new(0)};
  bool embedded = false;
  g_signal_connect(plug.window, "embedded",
                   G_CALLBACK(+[](GtkPlug*, gpointer data) { *static_cast<bool*>(data) = true; }),
                   &embedded);
  for (Closing* closing : {&normal, &popup, &plug}) {
    g_signal_connect(closing->window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                       static_cast<Closing*>(data)->asked = true;
                       return FALSE;
                     }),
                     closing);
    g_signal_connect(closing->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       static_cast<Closing*>(data)->destroyed = true;
                     }),
                     closing);
    gtk_widget_show(closing->window);
  }
  gtk_socket_add_id(GTK_SOCKET(socket), gtk_plug_get_id(GTK_PLUG(plug.window)));
  pump_until(embedded, 60s);
  ASSERT_TRUE(embedded);
  // The tool's own connection must find the windows on the server.
  gdk_display_sync(gdk_display_get_default());

  EXPECT_EQ(close_with_tool(popup.window), 3);
  EXPECT_EQ(close_with_tool(plug.window), 3);
  EXPECT_EQ(close_with_tool(normal.window), 0);
  // The server hands a client its events in order: with the second message
  // handled, the first was too.
  pump_until(normal.destroyed, 60s);
  EXPECT_TRUE(normal.asked);
  EXPECT_TRUE(normal.destroyed);
  EXPECT_FALSE(popup.asked);
  EXPECT_FALSE(plug.asked);
  ASSERT_FALSE(popup.destroyed);
  ASSERT_FALSE(plug.destroyed);
  gtk_widget_destroy(popup.window);
  gtk_widget_destroy(host);
}

}  // namespace
}  // namespace tovanel
