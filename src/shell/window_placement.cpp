// Where the shell's windows stand: a new window on the monitor the user is
// looking at, a window moved, sized or centred on request, in device pixels.
#include <gdk/gdkx.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace tovanel {

GdkMonitor* GtkShell::Impl::monitor_for_new_window(GdkDisplay* display) {
  if (Window* main = find(context.main_window.label); main && !main->hidden) {
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(main->window))) {
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface)) return monitor;
    }
  }
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y)) return monitor;
    }
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

void GtkShell::Impl::place_new_window(GtkWindow* window, const WindowConfig& config) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = monitor_for_new_window(display);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // The frame the window manager adds is not known before the window maps: a
  // window too large for the monitor with room to spare takes the share of it
  // the main window takes, which leaves room for any frame.
  int width = static_cast<int>(config.width);
  int height = static_cast<int>(config.height);
  if (width > area.width * 92 / 100) width = area.width * 92 / 100;
  if (height > area.height * 90 / 100) height = area.height * 90 / 100;
  width = std::max(width, static_cast<int>(config.min_width.value_or(1)));
  height = std::max(height, static_cast<int>(config.min_height.value_or(1)));
  gtk_window_set_default_size(window, width, height);
  // A Wayland compositor places windows itself, and does not let a client.
  if (!GDK_IS_X11_DISPLAY(display)) return;
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void place_window(GtkWindow* window, const PhysicalRect& rect) {
  // GTK places windows in logical units; the rectangle is in device pixels.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  gtk_window_move(window, rect.x / scale, rect.y / scale);
  gtk_window_resize(window, rect.width / scale, rect.height / scale);
}

Result<void, std::string> GtkShell::set_window_size(std::string_view label, double width,
                                                    double height) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    if (!(width >= 1 && height >= 1)) return std::unexpected("invalid window size");
    window.requested_width = static_cast<int>(width);
    window.requested_height = static_cast<int>(height);
    gtk_window_resize(window.window, window.requested_width, window.requested_height);
    return {};
  });
}

Result<void, std::string> GtkShell::set_window_rect(std::string_view label, PhysicalRect rect) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    if (rect.width < 1 || rect.height < 1) return std::unexpected("invalid window size");
    place_window(window.window, rect);
    return {};
  });
}

Result<void, std::string> GtkShell::center_window(std::string_view label) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    const auto monitor = impl_->monitor_of(window);
    if (!monitor) return std::unexpected("no monitor");
    GdkRectangle area;
    gdk_monitor_get_workarea(*monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window.window, &width, &height);
    if (window.requested_width > 0) {
      width = std::exchange(window.requested_width, 0);
      height = std::exchange(window.requested_height, 0);
    }
    gtk_window_move(window.window, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
    return {};
  });
}

}  // namespace tovanel
