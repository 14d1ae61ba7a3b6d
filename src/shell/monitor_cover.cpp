// A window over one whole monitor, the screensaver's, and what the shell does
// while any such window is up.
//
// On X the window is one the window manager does not manage
// (override-redirect), put at the monitor's rectangle by the program itself:
// a managed window may be placed elsewhere, kept below panels, or lose the
// focus to the manager's own switcher. The covers hold the keyboard and the
// pointer and rise again above anything that rises over them.
//
// Where a Wayland compositor offers the layer-shell protocol (sway and the
// other wlroots compositors, KWin) it is an overlay surface on the monitor's
// output that takes the keyboard: such a compositor may ignore a fullscreen
// request, and only a layer surface lies above panels and other overlays.
// Elsewhere (GNOME) it is a fullscreen window on the monitor.
//
// The monitor is found by its output's name, which stays the same when the
// compositor lays its outputs out anew; the rectangle only when no name matches.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/wayland_outputs.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "xdg-output-unstable-v1-client.h"

namespace tovanel {
namespace {

constexpr const char* kCoverNamespace = "tovanel-screensaver";
// How often a refused grab is asked for again, and the covers raised.
constexpr guint kGrabRetryMs = 250;
constexpr guint kRaiseMs = 500;

struct FoundMonitor {
  GdkMonitor* monitor;
  int index;
};

bool same_place(const GdkRectangle& area, int scale, const PhysicalRect& rect) {
  return area.x * scale == rect.x && area.y * scale == rect.y && area.width * scale == rect.width &&
         area.height * scale == rect.height;
}

// The connector names ("HEADLESS-1") of GDK's monitors, in its order, asked
// of the compositor through xdg-output on a queue of our own, so that GDK's
// own event handling sees none of it. Empty names where it does not say.
std::vector<std::string> wayland_monitor_names(GdkDisplay* display) {
  const int count = gdk_display_get_n_monitors(display);
  std::vector<std::string> names(static_cast<std::size_t>(std::max(count, 0)));
  wl_display* wayland = gdk_wayland_display_get_wl_display(display);
  if (!wayland) return names;
  wl_event_queue* queue = wl_display_create_queue(wayland);
  auto* proxy = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(proxy), queue);
  wl_registry* registry = wl_display_get_registry(proxy);
  zxdg_output_manager_v1* manager = nullptr;
  const wl_registry_listener registry_listener = {
      .global =
          [](void* data, wl_registry* found, std::uint32_t id, const char* interface,
             std::uint32_t version) {
            // The name event came with version 2.
            if (std::string_view(interface) != zxdg_output_manager_v1_interface.name ||
                version < 2) {
              return;
            }
            *static_cast<zxdg_output_manager_v1**>(data) = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(found, id, &zxdg_output_manager_v1_interface, 2));
          },
      .global_remove = [](void*, wl_registry*, std::uint32_t) {},
  };
  wl_registry_add_listener(registry, &registry_listener, &manager);
  wl_display_roundtrip_queue(wayland, queue);
  if (manager) {
    const zxdg_output_v1_listener output_listener = {
        .logical_position = [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
        .logical_size = [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
        .done = [](void*, zxdg_output_v1*) {},
        .name =
            [](void* data, zxdg_output_v1*, const char* name) {
              if (name) *static_cast<std::string*>(data) = name;
            },
        .description = [](void*, zxdg_output_v1*, const char*) {},
    };
    std::vector<zxdg_output_v1*> outputs;
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (!monitor || !GDK_IS_WAYLAND_MONITOR(monitor)) continue;
      wl_output* output = gdk_wayland_monitor_get_wl_output(monitor);
      if (!output) continue;
      zxdg_output_v1* named = zxdg_output_manager_v1_get_xdg_output(manager, output);
      zxdg_output_v1_add_listener(named, &output_listener, &names[static_cast<std::size_t>(i)]);
      outputs.push_back(named);
    }
    wl_display_roundtrip_queue(wayland, queue);
    for (zxdg_output_v1* named : outputs) zxdg_output_v1_destroy(named);
    zxdg_output_manager_v1_destroy(manager);
  }
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(proxy);
  wl_event_queue_destroy(queue);
  return names;
}

// The toolkit's monitor of the output named `output`; failing that, the one
// at the desktop's rectangle, which is in the toolkit's logical units (a
// compositor's layout) or in device pixels (XRandR).
std::optional<FoundMonitor> toolkit_monitor(GdkDisplay* display, const PhysicalRect& rect,
                                            std::string_view output) {
  if (!output.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
    const auto names = wayland_monitor_names(display);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != output) continue;
      const int index = static_cast<int>(i);
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, index)) {
        return FoundMonitor{monitor, index};
      }
    }
  }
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

// Out of the window manager's hands: placed, stacked and focused by us alone.
void make_unmanaged(GtkWindow* window) {
  gtk_widget_realize(GTK_WIDGET(window));
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_set_override_redirect(surface, TRUE);
  }
}

bool on_x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

bool on_x11(GtkWindow* window) {
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

gboolean on_cover_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->cover_mapped(*window);
  return FALSE;
}

gboolean on_cover_grab_broken(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->shell->covering.grabbed = false;
  // A cover going away takes its grab with it; another cover takes it up.
  if (gtk_widget_in_destruction(widget) || !gtk_widget_get_mapped(widget)) return FALSE;
  std::fprintf(stderr, "The screensaver lost its keyboard and pointer grab; taking it again\n");
  window->shell->cover_mapped(*window);
  return FALSE;
}

gboolean on_grab_retry(gpointer data) {
  auto& impl = *static_cast<GtkShell::Impl*>(data);
  if (impl.grab_for_covers()) {
    impl.covering.grab_retry = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_raise(gpointer data) {
  static_cast<GtkShell::Impl*>(data)->raise_covers();
  return G_SOURCE_CONTINUE;
}

GdkRectangle window_place(GtkWindow* window) {
  GdkRectangle place{};
  gtk_window_get_position(window, &place.x, &place.y);
  gtk_window_get_size(window, &place.width, &place.height);
  return place;
}

// On Wayland: over the monitor of `output`, else the one at `monitor`.
void cover_on_wayland(GtkWindow* window, const PhysicalRect& monitor, std::string_view output) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const auto found = toolkit_monitor(display, monitor, output);
  // A layer surface is chosen before the window first shows.
  if (!gtk_layer_is_layer_window(window) && !gtk_widget_get_realized(GTK_WIDGET(window)) &&
      offers_layer_shell(display)) {
    make_overlay(window);
  }
  if (gtk_layer_is_layer_window(window)) {
    // Without a monitor of its own the compositor picks the output.
    GdkMonitor* wanted = found ? found->monitor : nullptr;
    if (gtk_layer_get_monitor(window) != wanted) gtk_layer_set_monitor(window, wanted);
    return;
  }
  if (found) {
    gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), found->index);
  } else {
    // A Wayland client cannot place its window; fullscreen on the
    // compositor's choice of monitor at least covers one.
    gtk_window_fullscreen(window);
  }
}

void on_monitor_added(GdkDisplay*, GdkMonitor*, gpointer data) {
  static_cast<GtkShell::Impl*>(data)->place_covers_again();
}

bool is_maximized(GtkWindow* window) {
  return gtk_window_is_maximized(window);
}

}  // namespace

void GtkShell::Impl::hold(Window& window) {
  const bool on_screen = gtk_widget_get_visible(GTK_WIDGET(window.window));
  auto held = std::find_if(covering.held.begin(), covering.held.end(),
                           [&](const HeldWindow& h) { return h.label == window.label; });
  if (held == covering.held.end()) {
    covering.held.push_back(HeldWindow{window.label, std::nullopt, false, false});
    held = covering.held.end() - 1;
  }
  if (on_screen) {
    held->maximized = is_maximized(window.window);
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
    held->iconified = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
    held->place = window_place(window.window);
    gtk_widget_hide(GTK_WIDGET(window.window));
  }
}

void GtkShell::Impl::begin_cover(Window& window) {
  if (covering.covers.contains(window.label)) return;
  const bool first = covering.covers.empty();
  covering.covers.insert(window.label);
  g_signal_connect(window.window, "map-event", G_CALLBACK(on_cover_map), &window);
  g_signal_connect(window.window, "grab-broken-event", G_CALLBACK(on_cover_grab_broken), &window);
  if (!first) return;
  for (auto& [label, other] : windows) {
    if (!covering.covers.contains(label) && gtk_widget_get_visible(GTK_WIDGET(other->window))) {
      hold(*other);
    }
  }
  // A file dialog's owner is held, but the dialog itself would stay over the
  // covers where a compositor stacks it by its own rules (GNOME on Wayland).
  for (GtkWidget* dialog : open_dialogs) gtk_widget_hide(dialog);
  if (on_x11(window.window) && covering.raise_timer == 0) {
    covering.raise_timer = g_timeout_add(kRaiseMs, &on_raise, this);
  }
  if (!on_x11(window.window) && covering.monitor_added == 0) {
    covering.monitor_added = g_signal_connect(gtk_widget_get_display(GTK_WIDGET(window.window)),
                                              "monitor-added", G_CALLBACK(on_monitor_added), this);
  }
}

void GtkShell::Impl::place_covers_again() {
  for (const auto& [label, place] : covering.places) {
    if (Window* cover = find(label)) cover_on_wayland(cover->window, place.first, place.second);
  }
}

void GtkShell::Impl::raise_covers() {
  for (const std::string& label : covering.covers) {
    Window* cover = find(label);
    if (!cover) continue;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(cover->window));
    if (surface && gdk_window_is_visible(surface)) gdk_window_raise(surface);
  }
}

bool GtkShell::Impl::grab_for_covers() {
  if (covering.grabbed) return true;
  for (const std::string& label : covering.covers) {
    Window* cover = find(label);
    if (!cover) continue;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(cover->window));
    if (!surface || !gdk_window_is_viewable(surface)) continue;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    if (!seat) return false;
    // The program's own windows still get their events: the other monitors'
    // covers take clicks and keys too.
    const GdkGrabStatus status = gdk_seat_grab(seat, surface, GDK_SEAT_CAPABILITY_ALL, TRUE,
                                               nullptr, nullptr, nullptr, nullptr);
    if (status == GDK_GRAB_SUCCESS) {
      if (covering.told_refusal) {
        std::fprintf(stderr, "The screensaver holds the keyboard and the pointer now\n");
      }
      covering.grabbed = true;
      covering.told_refusal = false;
      // An unmanaged window gets the keyboard from us, not from the manager.
      gdk_window_focus(surface, GDK_CURRENT_TIME);
      return true;
    }
    if (!covering.told_refusal) {
      std::fprintf(stderr,
                   "The screensaver's keyboard and pointer grab was refused (%d); it stays up "
                   "and asks again\n",
                   static_cast<int>(status));
      covering.told_refusal = true;
    }
    return false;
  }
  return false;
}

void GtkShell::Impl::cover_mapped(Window& window) {
  if (!covering.covers.contains(window.label) || !on_x11(window.window)) return;
  raise_covers();
  if (grab_for_covers() || covering.grab_retry != 0) return;
  covering.grab_retry = g_timeout_add(kGrabRetryMs, &on_grab_retry, this);
}

void GtkShell::Impl::cover_gone(std::string_view label) {
  const auto found = covering.covers.find(label);
  if (found == covering.covers.end()) return;
  covering.covers.erase(found);
  if (const auto place = covering.places.find(label); place != covering.places.end()) {
    covering.places.erase(place);
  }
  if (!covering.covers.empty()) {
    // The grab may have gone with its window; another cover takes it.
    covering.grabbed = false;
    if (on_x11_display() && !grab_for_covers() && covering.grab_retry == 0) {
      covering.grab_retry = g_timeout_add(kGrabRetryMs, &on_grab_retry, this);
    }
    return;
  }
  for (guint* timer : {&covering.raise_timer, &covering.grab_retry}) {
    if (*timer != 0) g_source_remove(std::exchange(*timer, 0));
  }
  if (covering.monitor_added != 0) {
    if (GdkDisplay* display = gdk_display_get_default()) {
      g_signal_handler_disconnect(display, covering.monitor_added);
    }
    covering.monitor_added = 0;
  }
  if (covering.grabbed) {
    if (GdkDisplay* display = gdk_display_get_default()) {
      if (GdkSeat* seat = gdk_display_get_default_seat(display)) gdk_seat_ungrab(seat);
    }
  }
  covering.grabbed = false;
  covering.told_refusal = false;
  // Back as they were, in the order they were held.
  for (const HeldWindow& held : std::exchange(covering.held, {})) {
    Window* window = find(held.label);
    if (!window) continue;
    if (held.maximized) {
      gtk_window_maximize(window->window);
    } else if (held.place) {
      gtk_window_move(window->window, held.place->x, held.place->y);
      gtk_window_resize(window->window, held.place->width, held.place->height);
    }
    if (held.iconified) {
      gtk_window_iconify(window->window);
      gtk_widget_show(GTK_WIDGET(window->window));
      continue;
    }
    window_shown(*window);
    gtk_widget_show(GTK_WIDGET(window->window));
    gtk_window_present(window->window);
  }
  // Over their owners again.
  for (GtkWidget* dialog : open_dialogs) {
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  }
}

Result<void, std::string> GtkShell::cover_monitor(std::string_view label, PhysicalRect monitor,
                                                  std::string_view output) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    if (monitor.width < 1 || monitor.height < 1) return std::unexpected("invalid window size");
    GtkWindow* gtk_window = window.window;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_window));
    impl_->begin_cover(window);
    if (GDK_IS_X11_DISPLAY(display)) {
      // Only an unmapped window can leave the manager's hands.
      if (!gtk_widget_get_mapped(GTK_WIDGET(gtk_window))) make_unmanaged(gtk_window);
      place_window(gtk_window, monitor);
      return {};
    }
    impl_->covering.places.insert_or_assign(std::string(label),
                                            std::pair{monitor, std::string(output)});
    cover_on_wayland(gtk_window, monitor, output);
    return {};
  });
}

}  // namespace tovanel
