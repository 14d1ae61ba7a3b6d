/*
 * Asks GNOME's compositor for its display state over the session bus and turns each logical
 * monitor into a NativeMonitor. The state keeps modes with the physical monitors and position,
 * scale and rotation with the logical ones, so the current modes are first gathered in a map and
 * then looked up by monitor spec. Turning the state into monitors needs no bus, only the variant.
 */
#include "platform/desktop/mutter_monitors.hpp"

#include <cmath>
#include <map>
#include <tuple>

#include "platform/desktop/session_bus.hpp"

namespace tovanel {

namespace {

// The reply's whole type, checked before anything is unpacked, because g_variant_get needs format
// strings that fit the value. Children 1, 2 and 3 are the physical monitors, the logical monitors
// and the properties; the leading number is not read.
constexpr const char* kStateType = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";
constexpr int kCallTimeoutMs = 10000;
// The layout-mode property: logical monitors measured in logical pixels (the
// default) or in the physical pixels of their mode.
constexpr std::uint32_t kLayoutModePhysical = 2;

using MonitorSpec = std::tuple<std::string, std::string, std::string, std::string>;

struct CurrentMode {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

MonitorSpec read_spec(GVariant* spec) {
  const gchar *connector = nullptr, *vendor = nullptr, *product = nullptr, *serial = nullptr;
  // "&s" lends pointers into the variant; the returned tuple copies the strings, so it may outlive
  // `spec`.
  g_variant_get(spec, "(&s&s&s&s)", &connector, &vendor, &product, &serial);
  return {connector, vendor, product, serial};
}

bool flag(GVariant* properties, const char* key) {
  gboolean value = FALSE;
  // A missing key, or one that is not a boolean, counts as false.
  return g_variant_lookup(properties, key, "b", &value) && value;
}

// The current mode of each physical monitor, by its spec.
std::map<MonitorSpec, CurrentMode> current_modes(GVariant* monitors) {
  std::map<MonitorSpec, CurrentMode> found;
  const gsize count = g_variant_n_children(monitors);
  for (gsize i = 0; i < count; ++i) {
    VariantPtr monitor(g_variant_get_child_value(monitors, i));
    VariantPtr spec(g_variant_get_child_value(monitor.get(), 0));
    VariantPtr modes(g_variant_get_child_value(monitor.get(), 1));
    const gsize mode_count = g_variant_n_children(modes.get());
    for (gsize m = 0; m < mode_count; ++m) {
      VariantPtr mode(g_variant_get_child_value(modes.get(), m));
      const gchar* id = nullptr;
      gint32 width = 0, height = 0;
      gdouble refresh = 0, preferred_scale = 0;
      GVariant* scales = nullptr;
      GVariant* properties = nullptr;
      g_variant_get(mode.get(), "(&siidd@ad@a{sv})", &id, &width, &height, &refresh,
                    &preferred_scale, &scales, &properties);
      // Read before the unref below, which gives up this function's hold on the properties. The
      // "@" items are new references and must be released, whereas `id` is only borrowed.
      const bool current = flag(properties, "is-current");
      g_variant_unref(scales);
      g_variant_unref(properties);
      if (current) {
        // A monitor with no current mode never gets here and so has no entry in the map.
        found[read_spec(spec.get())] = {width, height};
        break;
      }
    }
  }
  return found;
}

}  // namespace

Result<std::vector<NativeMonitor>, std::string> mutter_monitors_from_state(GVariant* state) {
  if (state == nullptr || !g_variant_is_of_type(state, G_VARIANT_TYPE(kStateType))) {
    return std::unexpected(std::string("the display configuration has an unknown form"));
  }
  VariantPtr physical(g_variant_get_child_value(state, 1));
  VariantPtr logical(g_variant_get_child_value(state, 2));
  VariantPtr properties(g_variant_get_child_value(state, 3));
  // The lookup leaves this value alone when the property is missing or of another type, so sizes
  // are then scaled as logical pixels.
  guint32 layout_mode = 1;
  (void)g_variant_lookup(properties.get(), "layout-mode", "u", &layout_mode);
  const auto modes = current_modes(physical.get());

  std::vector<NativeMonitor> monitors;
  const gsize count = g_variant_n_children(logical.get());
  for (gsize i = 0; i < count; ++i) {
    VariantPtr entry(g_variant_get_child_value(logical.get(), i));
    gint32 x = 0, y = 0;
    gdouble scale = 1;
    guint32 transform = 0;
    gboolean primary = FALSE;
    GVariant* specs = nullptr;
    GVariant* extra = nullptr;
    g_variant_get(entry.get(), "(iidub@a(ssss)@a{sv})", &x, &y, &scale, &transform, &primary,
                  &specs, &extra);
    // The two "@" references are owned from here on, so the `continue` statements below release
    // them too; `specs` stays usable for the rest of the iteration.
    VariantPtr owned_specs(specs);
    VariantPtr owned_extra(extra);
    NativeMonitor monitor;
    monitor.left = x;
    monitor.top = y;
    monitor.primary = primary != FALSE;
    std::optional<CurrentMode> size;
    const gsize spec_count = g_variant_n_children(specs);
    for (gsize s = 0; s < spec_count; ++s) {
      VariantPtr spec(g_variant_get_child_value(specs, s));
      const MonitorSpec read = read_spec(spec.get());
      monitor.outputs.push_back(std::get<0>(read));
      // Mirrored monitors share the logical monitor; the first one's mode sizes it.
      if (const auto mode = modes.find(read); !size && mode != modes.end()) size = mode->second;
    }
    // Without a current mode on at least one of its physical monitors, the logical monitor has no
    // size and is left out; this is not an error.
    if (!size || monitor.outputs.empty()) continue;
    double width = size->width;
    double height = size->height;
    // The rotations by 90 and 270 degrees, flipped or not.
    if (transform % 2 == 1) std::swap(width, height);
    // A 3840x2160 mode turned by 90 degrees is 2160x3840 by now; at scale 1.5 it becomes
    // 1440x2560, while in physical layout it stays as it is. A scale of zero or less is ignored
    // rather than divided by.
    if (layout_mode != kLayoutModePhysical && scale > 0) {
      width /= scale;
      height /= scale;
    }
    // Fractional scales seldom divide evenly: 1366x768 at 1.25 is 1092.8x614.4, which rounds to
    // 1093x614.
    monitor.width = static_cast<std::int32_t>(std::lround(width));
    monitor.height = static_cast<std::int32_t>(std::lround(height));
    if (monitor.width <= 0 || monitor.height <= 0) continue;
    // Mirrored monitors yield one entry, named after the first connector; the others are found
    // only in `outputs`.
    monitor.device_path = std::string(kWaylandDevicePrefix) + monitor.outputs.front();
    monitors.push_back(std::move(monitor));
  }
  return monitors;
}

Result<std::vector<NativeMonitor>, DesktopError> list_mutter_monitors(
    const std::optional<std::string>& bus_address) {
  // Each failure carries the same message, and only the cause tells whether the connection, the
  // call or the reading of the state went wrong.
  const auto failed = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kMonitorCountFailed), std::move(cause)});
  };
  auto connection = connect_session_bus(bus_address);
  if (!connection) return failed(connection.error());
  auto state = call_bus_method(connection->get(),
                               {"org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                "org.gnome.Mutter.DisplayConfig", "GetCurrentState"},
                               nullptr, G_VARIANT_TYPE(kStateType), kCallTimeoutMs);
  if (!state) return failed("the compositor's display configuration: " + state.error());
  auto monitors = mutter_monitors_from_state(state->get());
  if (!monitors) return failed(monitors.error());
  // The parser's result has a plain string as its error, so the list is moved out into a result of
  // this function's type. It may be empty, which counts as success.
  return std::move(*monitors);
}

}  // namespace tovanel
