#include "shell/gtk_tray.hpp"
#include "app/tray.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <thread>

#include "common/embedded_assets.hpp"
#include "support/child_process.hpp"
#include "support/logged_messages.hpp"
#include "support/private_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

void pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(5ms);
  }
}

TrayIconSpec spec_with(std::vector<TrayClick>& clicks, std::vector<std::string>& items) {
  TrayIconSpec spec;
  spec.id = "myrtel-main-tray";
  spec.tooltip = "Tovanel";
  spec.rgba = embedded_tray_pixels();
  spec.width = spec.height = 32;
  spec.menu = build_tray_menu("ko");
  spec.on_icon = [&clicks](const TrayClick& click) { clicks.push_back(click); };
  spec.on_menu = [&items](const std::string& id) { items.push_back(id); };
  return spec;
}

TEST(GtkTray, StatusIconOnAnXembedTrayReportsLeftButtonRelease) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.start_system_tray());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(xembed_tray_running());
  testing::TempDir icons;
  GtkTray tray(icons.path());
  std::vector<TrayClick> clicks;
  std::vector<std::string> items;
  ASSERT_TRUE(tray.create_tray(spec_with(clicks, items)));
  EXPECT_TRUE(tray.has_tray("myrtel-main-tray"));
  EXPECT_FALSE(tray.has_tray("other"));

  // Wait for the icon to dock, then click its middle for real. The tray may
  // still be laying the icon out when it first reports an area, so a click
  // that reaches nothing is made again where the icon is then.
  std::optional<GtkTray::ScreenArea> docked;
  for (int attempt = 0; attempt < 5 && clicks.empty(); ++attempt) {
    pump_until([&] { return (docked = tray.docked_area("myrtel-main-tray")).has_value(); }, 60s);
    ASSERT_TRUE(docked) << "the status icon never docked";
    pump_until([] { return false; }, 300ms);
    const auto area = *docked;
    testing::ChildProcess click({"/usr/bin/xdotool", "mousemove",
                                 std::to_string(area.x + area.width / 2),
                                 std::to_string(area.y + area.height / 2), "click", "1"});
    click.wait(30s);
    pump_until([&] { return clicks.size() >= 2; }, 30s);
  }
  ASSERT_GE(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].button, MouseButton::Left);
  EXPECT_EQ(clicks[0].state, ButtonState::Down);
  EXPECT_EQ(clicks[1].state, ButtonState::Up);

  EXPECT_TRUE(set_tray_language(tray, "en"));
}

// The window GTK puts in the XEmbed tray for a status icon.
GtkWidget* tray_plug() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* plug = nullptr;
  for (GList* item = toplevels; item && !plug; item = item->next) {
    if (GTK_IS_PLUG(item->data)) plug = GTK_WIDGET(item->data);
  }
  g_list_free(toplevels);
  return plug;
}

TEST(GtkTray, StatusIconDocksInAnXembedTrayWithoutACritical) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.start_system_tray());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const testing::LoggedMessages logged;
  testing::TempDir icons;
  GtkTray tray(icons.path());
  std::vector<TrayClick> clicks;
  std::vector<std::string> items;
  ASSERT_TRUE(tray.create_tray(spec_with(clicks, items)));
  GtkWidget* plug = tray_plug();
  ASSERT_NE(plug, nullptr);
  // Named as it is made: the tray's window carries the icon's id.
  GdkWindow* window = gtk_widget_get_window(plug);
  ASSERT_NE(window, nullptr);
  gdk_display_sync(gdk_window_get_display(window));
  testing::ChildProcess classes(
      {"/usr/bin/xprop", "-id", std::to_string(GDK_WINDOW_XID(window)), "WM_CLASS"});
  EXPECT_EQ(classes.read_line(30s).value_or(""),
            R"(WM_CLASS(STRING) = "myrtel-main-tray", "myrtel-main-tray")");
  classes.wait(30s);
  // Until the tray has mapped the icon's window and laid it out.
  bool mapped = false;
  g_signal_connect(plug, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer flag) {
                     *static_cast<bool*>(flag) = true;
                     return FALSE;
                   }),
                   &mapped);
  pump_until([&] { return mapped && tray.docked_area("myrtel-main-tray").has_value(); }, 60s);
  ASSERT_TRUE(mapped) << "the tray never mapped the icon";
  EXPECT_EQ(logged.criticals(), std::vector<std::string>{});
}

// A session bus of the test's own on which this process owns `name`, as a
// StatusNotifier host owns its watcher's name; the process's own bus from
// then on.
struct OwnedName {
  OwnedName(const std::filesystem::path& home, const char* name) : bus(home) {
    if (bus.address().empty()) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection) return;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
    if (!reply) return;
    guint answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    owned = answer == 1;
  }
  ~OwnedName() {
    if (connection) g_object_unref(connection);
  }
  testing::PrivateBus bus;
  GDBusConnection* connection = nullptr;
  bool owned = false;
};

TEST(GtkTray, WithoutAnXembedTrayFallsBackToAnIndicator) {
  testing::VirtualDisplay display;
  testing::TempDir home;
  const OwnedName host(home.path(), kStatusNotifierWatcher);
  ASSERT_TRUE(host.owned) << "no StatusNotifier watcher";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  EXPECT_FALSE(xembed_tray_running());
  EXPECT_TRUE(status_notifier_watcher_running());
  testing::TempDir icons;
  std::vector<std::string> said;
  GtkTray tray(icons.path() / "icons", [&](std::string_view line) { said.emplace_back(line); });
  std::vector<TrayClick> clicks;
  std::vector<std::string> items;
  ASSERT_TRUE(tray.create_tray(spec_with(clicks, items)));
  EXPECT_TRUE(said.empty()) << said.front();
  EXPECT_TRUE(std::filesystem::exists(icons.path() / "icons" / "myrtel-main-tray.png"));
  // Already there when the indicator's fallback icon looks for it: that
  // library's search loop reads past the end of the list when it is not.
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(gtk_icon_theme_get_default(), &paths, &count);
  const std::vector<std::string> search_path(paths, paths + count);
  g_strfreev(paths);
  EXPECT_EQ(std::ranges::count(search_path, (icons.path() / "icons").string()), 1);
  EXPECT_TRUE(set_tray_language(tray, "ja"));
  EXPECT_EQ(set_tray_language(*std::make_unique<GtkTray>(icons.path()), "ja").error(),
            "tray icon not found");
}

// No tray at all on X11: nothing to fall back on but the status icon, which
// docks once a tray starts; the log hears once that there is none yet.
TEST(GtkTray, WithNoTrayYetTheStatusIconDocksInATrayStartedLater) {
  testing::VirtualDisplay display;
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const testing::LoggedMessages logged;
  EXPECT_FALSE(xembed_tray_running());
  EXPECT_FALSE(status_notifier_watcher_running());
  testing::TempDir icons;
  std::vector<std::string> said;
  GtkTray tray(icons.path(), [&](std::string_view line) { said.emplace_back(line); });
  std::vector<TrayClick> clicks;
  std::vector<std::string> items;
  ASSERT_TRUE(tray.create_tray(spec_with(clicks, items)));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].starts_with("tray: no system tray runs")) << said[0];
  EXPECT_FALSE(std::filesystem::exists(icons.path() / "myrtel-main-tray.png"))
      << "an indicator was made with no host to take it";
  EXPECT_TRUE(set_tray_language(tray, "ja"));
  ASSERT_TRUE(display.start_system_tray());
  pump_until([&] { return tray.docked_area("myrtel-main-tray").has_value(); }, 60s);
  EXPECT_TRUE(tray.docked_area("myrtel-main-tray")) << "the status icon never docked";
  EXPECT_EQ(said.size(), 1u);
  EXPECT_EQ(logged.criticals(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tovanel
