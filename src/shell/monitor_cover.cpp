// A window over one whole monitor, the screensaver's. Where the compositor
// offers the layer-shell protocol (sway and the other wlroots compositors,
// KWin) it is an overlay surface on the monitor's output that takes the
// keyboard: such a compositor may ignore a fullscreen request, and only a
// layer surface lies above panels and other overlays. Elsewhere it is a
// fullscreen window on the monitor, also placed and sized there, which is all
// a display without a window manager honours.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>

#include <algorithm>
#include <optional>

#include "common/result.hpp"
#include "platform/desktop/wayland_outputs.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace tovanel {
namespace {

constexpr const char* kCoverNamespace = "tovanel-screensaver";

struct FoundMonitor {
  GdkMonitor* monitor;
  int index;
};

bool same_place(const GdkRectangle& area, int scale, const PhysicalRect& rect) {
  return area.x * scale == rect.x && area.y * scale == rect.y && area.width * scale == rect.width &&
         area.height * scale == rect.height;
}

// The toolkit's monitor at the desktop's rectangle, which is in the toolkit's
// logical units (a compositor's layout) or in device pixels (XRandR).
std::optional<FoundMonitor> toolkit_monitor(GdkDisplay* display, const PhysicalRect& rect) {
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    if (same_place(area, 1, rect) || same_place(area, scale, rect)) return FoundMonitor{monitor, i};
  }
  return std::nullopt;
}

// Whether the compositor offers layer-shell, asked of the toolkit's own list
// of its globals first: gtk-layer-shell's own test warns on standard error
// where it is missing, which is every GNOME session.
bool offers_layer_shell(GdkDisplay* display) {
  return GDK_IS_WAYLAND_DISPLAY(display) &&
         gdk_wayland_display_query_registry(display, std::string(kLayerShellGlobal).c_str()) &&
         gtk_layer_is_supported();
}

void make_overlay(GtkWindow* window) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, kCoverNamespace);
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  for (const auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                          GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM}) {
    gtk_layer_set_anchor(window, edge, TRUE);
  }
  // Over panels too, rather than beside the room they keep for themselves.
  gtk_layer_set_exclusive_zone(window, -1);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
}

}  // namespace

Result<void, std::string> GtkShell::cover_monitor(std::string_view label, PhysicalRect monitor) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    if (monitor.width < 1 || monitor.height < 1) return std::unexpected("invalid window size");
    GtkWindow* gtk_window = window.window;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_window));
    const auto found = toolkit_monitor(display, monitor);
    // A layer surface is chosen before the window first shows.
    if (!gtk_layer_is_layer_window(gtk_window) &&
        !gtk_widget_get_realized(GTK_WIDGET(gtk_window)) && offers_layer_shell(display)) {
      make_overlay(gtk_window);
    }
    if (gtk_layer_is_layer_window(gtk_window)) {
      // Without a monitor of its own the compositor picks the output.
      gtk_layer_set_monitor(gtk_window, found ? found->monitor : nullptr);
      return {};
    }
    place_window(gtk_window, monitor);
    if (found) {
      gtk_window_fullscreen_on_monitor(gtk_window, gtk_window_get_screen(gtk_window), found->index);
    } else if (!GDK_IS_X11_DISPLAY(display)) {
      // A Wayland client cannot place its window; fullscreen on the
      // compositor's choice of monitor at least covers one.
      gtk_window_fullscreen(gtk_window);
    }
    // On X a monitor the toolkit does not list (one without an output) keeps
    // the rectangle alone: fullscreen would cover another monitor.
    return {};
  });
}

}  // namespace tovanel
