// The monitors in physical pixels, and the one a window is on.
#include <algorithm>

#include "common/result.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace tovanel {
namespace {

// GDK's logical geometry times the scale factor: physical pixels.
MonitorInfo describe_monitor(GdkMonitor* monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // The factor multiplies position and size alike, so the floor of 1 keeps a lower reported factor
  // from collapsing the geometry to zero. With factor 2, a 1920x1080 area at x 1920 becomes
  // 3840x2160 at x 3840.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  // GDK may know no model, and a std::string must not be assigned from null, so such a monitor
  // gets an empty name.
  info.name = model ? model : "";
  info.x = geometry.x * scale;
  info.y = geometry.y * scale;
  info.width = geometry.width * scale;
  info.height = geometry.height * scale;
  info.scale_factor = scale;
  return info;
}

}  // namespace

std::optional<GdkMonitor*> GtkShell::Impl::monitor_of(Window& window) {
  GtkWidget* widget = GTK_WIDGET(window.window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  // This is null until the widget is realized; the primary monitor then stands in for the one the
  // window would be on.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  // A display may name no primary monitor even though it has some, so the first one is taken. The
  // result is empty only when that fails too, and a filled result never holds a null pointer.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return std::nullopt;
  return monitor;
}

Result<MonitorInfo, std::string> GtkShell::current_monitor(std::string_view label) {
  return impl_->main.run([&]() -> Result<MonitorInfo, std::string> {
    Window* window = impl_->find(label);
    if (!window) return std::unexpected("window not found: " + std::string(label));
    const auto monitor = impl_->monitor_of(*window);
    if (!monitor) return std::unexpected("no monitor");
    return describe_monitor(*monitor);
  });
}

Result<std::vector<MonitorInfo>, std::string> GtkShell::monitors() {
  return impl_->main.run([]() -> Result<std::vector<MonitorInfo>, std::string> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    std::vector<MonitorInfo> all;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
        all.push_back(describe_monitor(monitor));
      }
    }
    return all;
  });
}

// No display is an error, while a display without a primary monitor is a success holding an empty
// optional. Unlike monitor_of, this does not fall back to the first monitor.
Result<std::optional<MonitorInfo>, std::string> GtkShell::primary_monitor() {
  return impl_->main.run([]() -> Result<std::optional<MonitorInfo>, std::string> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return std::nullopt;
    return describe_monitor(monitor);
  });
}

}  // namespace tovanel
