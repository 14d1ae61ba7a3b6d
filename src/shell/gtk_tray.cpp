/*
 * Shows a tray icon through a GTK status icon or an app indicator, and hands clicks, pointer
 * crossings and menu choices to the callbacks in its TrayIconSpec. create_tray builds the menu,
 * asks which kind of tray runs and makes the matching object, or leaves a bus watch that calls
 * make_indicator later. Signal handlers get a raw pointer to the heap-held Icon, so its address
 * must stay fixed while they are connected. ShellTray wraps the same calls and runs them on the
 * shell's main loop.
 */
#include "shell/gtk_tray.hpp"

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "shell/gtk_shell.hpp"

namespace tovanel {

struct GtkTray::Icon {
  TrayIconSpec spec;
  // At most one of status_icon and indicator is set. Both are null while host_watch waits for a
  // host, and the watch stays registered after it has made the indicator.
  GtkStatusIcon* status_icon = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  // The status icon's own window in the tray, which tells of the pointer.
  GtkWidget* plug = nullptr;
  gulong enter_handler = 0;
  // Waits for a StatusNotifier host while no tray can take the icon.
  guint host_watch = 0;

  ~Icon() {
    // The watch goes first, since its callback holds a pointer to this Icon; ending it also frees
    // its HostWait.
    if (host_watch) g_bus_unwatch_name(host_watch);
    if (plug && enter_handler) g_signal_handler_disconnect(plug, enter_handler);
    if (menu) gtk_widget_destroy(menu);
    if (status_icon) g_object_unref(status_icon);
    if (indicator) g_object_unref(indicator);
  }
};

namespace {

// A status icon named as it is made. GTK shows the icon as it is made, and
// naming it once shown puts a new window in the tray: GTK then counts a resize
// of the first window that had no answer yet against the new one, which ends
// in a Gdk-CRITICAL when the tray maps or resizes the new window.
struct NamedStatusIcon {
  // GObject needs the parent instance as the first member, so that one pointer serves as both
  // types.
  GtkStatusIcon parent;
  // An owned copy; GObject zeroes a new instance, so it is null until the property is set.
  gchar* tray_name;
};

struct NamedStatusIconClass {
  GtkStatusIconClass parent;
};

// GObject reserves property id 0, so ids start at 1.
constexpr guint kTrayNameProperty = 1;

// Defines named_status_icon_get_type and named_status_icon_parent_class, both used below.
// GtkStatusIcon is deprecated in GTK 3, hence the silenced warnings here and around its calls.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
G_DEFINE_TYPE(NamedStatusIcon, named_status_icon, GTK_TYPE_STATUS_ICON)
G_GNUC_END_IGNORE_DEPRECATIONS

void named_status_icon_init(NamedStatusIcon*) {}

void named_status_icon_set_property(GObject* object, guint id, const GValue* value,
                                    GParamSpec* spec) {
  if (id != kTrayNameProperty) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return;
  }
  auto* self = reinterpret_cast<NamedStatusIcon*>(object);
  // g_free takes null, so the first setting needs no check.
  g_free(self->tray_name);
  self->tray_name = g_value_dup_string(value);
}

// Before GTK's own, which shows the icon.
void named_status_icon_constructed(GObject* object) {
  auto* self = reinterpret_cast<NamedStatusIcon*>(object);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (self->tray_name) gtk_status_icon_set_name(GTK_STATUS_ICON(object), self->tray_name);
  G_GNUC_END_IGNORE_DEPRECATIONS
  G_OBJECT_CLASS(named_status_icon_parent_class)->constructed(object);
}

// Frees its own field, then chains up: GTK's part of the object is released only by the parent's
// finalize.
void named_status_icon_finalize(GObject* object) {
  g_free(reinterpret_cast<NamedStatusIcon*>(object)->tray_name);
  G_OBJECT_CLASS(named_status_icon_parent_class)->finalize(object);
}

void named_status_icon_class_init(NamedStatusIconClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = named_status_icon_set_property;
  object_class->constructed = named_status_icon_constructed;
  object_class->finalize = named_status_icon_finalize;
  // Being construct-only, the property is set inside g_object_new before constructed runs, which
  // is what lets the name precede the showing. It is not readable, so no get_property is needed.
  g_object_class_install_property(
      object_class, kTrayNameProperty,
      g_param_spec_string("tray-name", nullptr, nullptr, nullptr,
                          static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY |
                                                   G_PARAM_STATIC_STRINGS)));
}

// What a menu entry's handler needs: one is allocated per entry and owned by that entry's signal
// connection.
struct ItemData {
  GtkTray::Icon* icon;
  std::string id;
};

GtkWidget* make_menu(GtkTray::Icon* icon, const std::vector<TrayMenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (const auto& item : items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
    auto* data = new ItemData{icon, item.id};
    // The destroy notify deletes the ItemData when the connection goes, so destroying a menu frees
    // the data of its entries. The handler looks up on_menu in the Icon's spec at the click rather
    // than keeping a copy.
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer user) {
          auto* d = static_cast<ItemData*>(user);
          if (d->icon->spec.on_menu) d->icon->spec.on_menu(d->id);
        }),
        data, +[](gpointer user, GClosure*) { delete static_cast<ItemData*>(user); },
        GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  // Shows the entries; a GtkMenu leaves itself out of show_all and appears only when popped up.
  gtk_widget_show_all(menu);
  return menu;
}

// Returns a pixbuf the caller must unref. The first one only borrows the spec's bytes, so a copy
// with its own pixels is handed out. Rows are width * 4 bytes, 64 for a 16 pixel wide image; no
// length is passed, so the spec's size must have been checked before.
GdkPixbuf* pixbuf_of(const TrayIconSpec& spec) {
  GdkPixbuf* wrapped =
      gdk_pixbuf_new_from_data(spec.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, spec.width,
                               spec.height, spec.width * 4, nullptr, nullptr);
  GdkPixbuf* copy = gdk_pixbuf_copy(wrapped);
  g_object_unref(wrapped);
  return copy;
}

// Serves both the press and the release signal and tells them apart by the event type. A double
// click reaches on_icon as Down, Up, Down, Down with double_click set, then Up. Returning FALSE
// lets GTK go on to raise popup-menu for a right click.
gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer user) {
  auto* icon = static_cast<GtkTray::Icon*>(user);
  if (!icon->spec.on_icon) return FALSE;
  TrayClick click{MouseButton::Left, ButtonState::Down, false};
  // Buttons other than 1 and 3 count as Middle, so button 8 does too.
  click.button = event->button == 1   ? MouseButton::Left
                 : event->button == 3 ? MouseButton::Right
                                      : MouseButton::Middle;
  click.state = event->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down;
  click.double_click = event->type == GDK_2BUTTON_PRESS;
  icon->spec.on_icon(click);
  return FALSE;
}

gboolean on_enter(GtkWidget*, GdkEventCrossing*, gpointer user) {
  auto* icon = static_cast<GtkTray::Icon*>(user);
  if (icon->spec.on_pointer_enter) icon->spec.on_pointer_enter();
  return FALSE;
}

// GtkStatusIcon reports no pointer crossings of its own; the window it puts in
// the tray (a GtkPlug, which selects them) does.
void watch_pointer(GtkTray::Icon& icon) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const guint32 xid = gtk_status_icon_get_x11_window_id(icon.status_icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_display_get_default(), xid);
  // GDK keeps the widget that owns a window as the window's user data. Where no widget is found
  // the icon still works, only without on_pointer_enter, and plug stays null for the destructor.
  gpointer widget = nullptr;
  if (window) gdk_window_get_user_data(window, &widget);
  if (!widget || !GTK_IS_WIDGET(widget)) return;
  icon.plug = GTK_WIDGET(widget);
  icon.enter_handler =
      g_signal_connect(icon.plug, "enter-notify-event", G_CALLBACK(on_enter), &icon);
}

void on_popup(GtkStatusIcon*, guint, guint, gpointer user) {
  auto* icon = static_cast<GtkTray::Icon*>(user);
  // Called before icon->menu is read, so a menu set from within on_menu_open is the one that pops
  // up. The null event below makes GTK use the current one.
  if (icon->spec.on_menu_open) icon->spec.on_menu_open();
  gtk_menu_popup_at_pointer(GTK_MENU(icon->menu), nullptr);
}

// The indicator's own icon, drawn where no StatusNotifier host runs, looks for
// its folder on the icon theme's search path with a loop that reads past the
// end of that list when the folder is not on it (libayatana-appindicator
// 0.5.92): on it already, the loop stops at it.
void put_on_icon_search_path(const std::filesystem::path& folder) {
  // Appends the folder only when it is missing, so several icons sharing it add one entry.
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &paths, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = folder == paths[i];
  g_strfreev(paths);
  if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

}  // namespace

// A tray announces itself by owning an X selection named after its screen: _NET_SYSTEM_TRAY_S0 for
// screen 0. A display that is not X11 gives false before any X call is made.
bool xembed_tray_running() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const int screen = DefaultScreen(xdisplay);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  const Atom selection = XInternAtom(xdisplay, name.c_str(), False);
  return XGetSelectionOwner(xdisplay, selection) != None;
}

// Asks the bus daemon who owns the name, which does not start the watcher. The call blocks for up
// to 5000 ms, and a missing bus, an error or a timeout all count as no watcher.
bool status_notifier_watcher_running() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kStatusNotifierWatcher), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  // Must be a gboolean: g_variant_get writes an int for "b", which would overrun a bool.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

namespace {

// Both pointers the bus watch's callback needs, in its single user data argument.
struct HostWait {
  GtkTray* tray;
  GtkTray::Icon* icon;
};

}  // namespace

GtkTray::GtkTray(std::filesystem::path icon_folder, std::function<void(std::string_view)> log)
    : icon_folder_(std::move(icon_folder)), log_(std::move(log)) {}
// Defined here because destroying the map's unique_ptrs needs the complete Icon.
GtkTray::~GtkTray() = default;

// The indicator falls back to a status icon of its own where no host takes
// it, which on Wayland has nowhere to go and prints a Gtk-CRITICAL: it is
// made only where a host runs.
Result<void, std::string> GtkTray::make_indicator(Icon& icon) {
  // A failure to create the folder is not reported here; it surfaces when the image cannot be
  // saved.
  std::error_code error;
  std::filesystem::create_directories(icon_folder_, error);
  // The file's stem is also the icon name given to the indicator: id "main" is saved as main.png
  // and looked up as "main" in the folder.
  const auto file = icon_folder_ / (icon.spec.id + ".png");
  GdkPixbuf* pixbuf = pixbuf_of(icon.spec);
  GError* save_error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &save_error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string why = save_error ? save_error->message : "cannot save the tray image";
    g_clear_error(&save_error);
    return std::unexpected(why);
  }
  // The host is another process with its own working directory, so it needs an absolute path.
  std::filesystem::path folder = std::filesystem::absolute(icon_folder_, error);
  if (error) folder = icon_folder_;
  put_on_icon_search_path(folder);
  icon.indicator =
      app_indicator_new_with_path(icon.spec.id.c_str(), icon.spec.id.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str());
  app_indicator_set_title(icon.indicator, icon.spec.tooltip.c_str());
  // A new indicator is passive, that is hidden, until made active, and it is not drawn without a
  // menu.
  app_indicator_set_status(icon.indicator, APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(icon.indicator, GTK_MENU(icon.menu));
  return {};
}

Result<void, std::string> GtkTray::create_tray(TrayIconSpec spec) {
  // pixbuf_of reads the bytes unchecked, so the size must match exactly: 16 x 16 needs 1024. The
  // cast comes first so that the product is computed in size_t.
  if (spec.rgba.size() != static_cast<std::size_t>(spec.width) * spec.height * 4) {
    return std::unexpected(std::string("tray image has the wrong size"));
  }
  auto icon = std::make_unique<Icon>();
  icon->spec = std::move(spec);
  // Made after the spec has moved in, since the entries refer to this Icon and its callbacks.
  icon->menu = make_menu(icon.get(), icon->spec.menu);
  GdkPixbuf* pixbuf = pixbuf_of(icon->spec);
  GdkDisplay* display = gdk_display_get_default();
  const bool on_x11 = display && GDK_IS_X11_DISPLAY(display);
  const bool xembed = xembed_tray_running();
  // The bus is asked only when no XEmbed tray runs, which spares the blocking call.
  const bool host = !xembed && status_notifier_watcher_running();
  if (!xembed && !host && log_) {
    log_(on_x11 ? "tray: no system tray runs; the icon docks once one starts, and a second "
                  "start shows the main window meanwhile"
                : "tray: no StatusNotifier host runs; the icon comes once one starts, and a "
                  "second start shows the main window meanwhile");
  }
  // On X11 the indicator is chosen only when a host runs and no XEmbed tray does. The clicks,
  // pointer crossings and menu openings connected here come from the status icon alone; an
  // indicator reports only menu choices.
  if (xembed || (on_x11 && !host)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    // Only the status icon reports button releases and shows a tooltip.
    icon->status_icon =
        GTK_STATUS_ICON(g_object_new(named_status_icon_get_type(), "tray-name",
                                     icon->spec.id.c_str(), "pixbuf", pixbuf, nullptr));
    gtk_status_icon_set_tooltip_text(icon->status_icon, icon->spec.tooltip.c_str());
    gtk_status_icon_set_title(icon->status_icon, icon->spec.tooltip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(icon->status_icon, "button-press-event", G_CALLBACK(on_button), icon.get());
    g_signal_connect(icon->status_icon, "button-release-event", G_CALLBACK(on_button), icon.get());
    g_signal_connect(icon->status_icon, "popup-menu", G_CALLBACK(on_popup), icon.get());
    watch_pointer(*icon);
  } else if (host) {
    // On failure the new Icon is dropped with its menu, and nothing is stored under the id.
    if (auto made = make_indicator(*icon); !made) {
      g_object_unref(pixbuf);
      return made;
    }
  } else {
    // create_tray succeeds here with no icon on screen yet, and has_tray answers true meanwhile.
    icon->host_watch = g_bus_watch_name(
        G_BUS_TYPE_SESSION, kStatusNotifierWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer user) {
          auto* wait = static_cast<HostWait*>(user);
          // The callback runs each time the name gains an owner, so a restarted host must not get
          // a second indicator. After a failed attempt indicator is still null, and the next host
          // to appear causes another try.
          if (wait->icon->indicator) return;
          auto made = wait->tray->make_indicator(*wait->icon);
          if (!made && wait->tray->log_) wait->tray->log_("tray: no icon: " + made.error());
        },
        nullptr, new HostWait{this, icon.get()},
        +[](gpointer user) { delete static_cast<HostWait*>(user); });
  }
  g_object_unref(pixbuf);
  // Moving the unique_ptr keeps the Icon's address, which the handlers hold. An earlier icon with
  // the same id is destroyed here, after its successor was made.
  icons_[icon->spec.id] = std::move(icon);
  return {};
}

std::optional<GtkTray::ScreenArea> GtkTray::docked_area(std::string_view id) {
  const auto found = icons_.find(id);
  // An indicator's position is not known here, so only a status icon can give an area.
  if (found == icons_.end() || !found->second->status_icon) return std::nullopt;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = found->second->status_icon;
  GdkRectangle area{};
  if (!gtk_status_icon_is_embedded(icon) ||
      !gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr) || area.width <= 0) {
    return std::nullopt;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return ScreenArea{area.x, area.y, area.width, area.height};
}

bool GtkTray::has_tray(std::string_view id) {
  return icons_.find(id) != icons_.end();
}

Result<void, std::string> GtkTray::set_tray_menu(std::string_view id,
                                                 std::vector<TrayMenuItem> menu) {
  const auto found = icons_.find(id);
  if (found == icons_.end()) return std::unexpected(std::string("tray icon not found"));
  Icon& icon = *found->second;
  // The new menu is built and given to the indicator before the old one is destroyed, so the
  // indicator is never left with a destroyed menu. A status icon reads icon.menu at its next
  // popup, and a waiting icon when its indicator is made.
  GtkWidget* replacement = make_menu(&icon, menu);
  if (icon.indicator) app_indicator_set_menu(icon.indicator, GTK_MENU(replacement));
  if (icon.menu) gtk_widget_destroy(icon.menu);
  icon.menu = replacement;
  icon.spec.menu = std::move(menu);
  return {};
}

Result<void, std::string> ShellTray::create_tray(TrayIconSpec spec) {
  // The lambda borrows the spec by reference, which holds because the call returns only with the
  // result.
  return shell_.run_on_main([&] { return tray_.create_tray(std::move(spec)); });
}

bool ShellTray::has_tray(std::string_view id) {
  // The answer travels as a Result, so any error from the call reads as false.
  return shell_
      .run_on_main([&]() -> Result<void, std::string> {
        if (tray_.has_tray(id)) return {};
        return std::unexpected(std::string("tray icon not found"));
      })
      .has_value();
}

Result<void, std::string> ShellTray::set_tray_menu(std::string_view id,
                                                   std::vector<TrayMenuItem> menu) {
  return shell_.run_on_main([&] { return tray_.set_tray_menu(id, std::move(menu)); });
}

}  // namespace tovanel
