#include "platform/desktop/plasma_wallpaper.hpp"

#include <gio/gio.h>

#include <set>

#include "common/json_writer.hpp"
#include "platform/desktop/desktop_copies.hpp"
#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/monitor_assignment.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyPrefix = "plasma-";
constexpr int kCallTimeoutMs = 20000;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// JSON allows U+2028 and U+2029 in strings; older JavaScript ends a line there.
void escape_line_separators(std::string& text) {
  for (const auto& [raw, escaped] :
       {std::pair{"\xE2\x80\xA8", "\\u2028"}, std::pair{"\xE2\x80\xA9", "\\u2029"}}) {
    for (std::size_t at = text.find(raw); at != std::string::npos; at = text.find(raw, at + 6)) {
      text.replace(at, 3, escaped);
    }
  }
}

std::expected<void, std::string> evaluate_script(const std::optional<std::string>& bus,
                                                 const std::string& script) {
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> connection(
      bus ? g_dbus_connection_new_for_address_sync(
                bus->c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error)
          : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!connection) return std::unexpected("no session bus: " + take_error(error));
  std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
      connection.get(), "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell",
      "evaluateScript", g_variant_new("(s)", script.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error));
  if (!reply) return std::unexpected("plasmashell: " + take_error(error));
  return {};
}

}  // namespace

std::string plasma_wallpaper_script(const std::vector<PlasmaPicture>& pictures) {
  std::string wanted;
  JsonWriter json(wanted);
  json.begin_array();
  for (const auto& picture : pictures) {
    json.begin_object()
        .key("x")
        .value(picture.monitor.left)
        .key("y")
        .value(picture.monitor.top)
        .key("width")
        .value(picture.monitor.width)
        .key("height")
        .value(picture.monitor.height)
        .key("image")
        .value(picture.uri)
        .end_object();
  }
  json.end_array();
  escape_line_separators(wanted);
  return "var wanted = " + wanted +
         ";\n"
         "var all = desktops();\n"
         "for (var i = 0; i < all.length; i++) {\n"
         "  var d = all[i];\n"
         "  var g = screenGeometry(d.screen);\n"
         "  for (var j = 0; j < wanted.length; j++) {\n"
         "    var w = wanted[j];\n"
         "    if (g.x == w.x && g.y == w.y && g.width == w.width && g.height == w.height) {\n"
         "      d.wallpaperPlugin = \"org.kde.image\";\n"
         "      d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "      d.writeConfig(\"Image\", w.image);\n"
         "      break;\n"
         "    }\n"
         "  }\n"
         "}\n";
}

std::vector<DesktopError> PlasmaWallpaper::publish(
    const std::vector<std::pair<NativeMonitor, fs::path>>& pictures) {
  std::vector<DesktopError> errors;
  std::vector<PlasmaPicture> wanted;
  std::map<std::string, std::string> copies;
  for (const auto& [monitor, image] : pictures) {
    auto copy = copy_for_desktop(image, options().state_folder, kCopyPrefix);
    if (!copy) {
      errors.push_back(wallpaper_not_set(monitor, copy.error()));
      continue;
    }
    const auto uri = file_uri(*copy);
    if (!uri) {
      errors.push_back(wallpaper_not_set(monitor, "not an absolute path: " + copy->string()));
      continue;
    }
    wanted.push_back({monitor, *uri});
    copies[monitor.device_path] = copy->string();
  }
  if (wanted.empty()) return errors;
  if (auto done = evaluate_script(options().bus_address, plasma_wallpaper_script(wanted)); !done) {
    for (const auto& picture : wanted) {
      errors.push_back(wallpaper_not_set(picture.monitor, done.error()));
    }
    std::set<std::string> keep;
    for (const auto& [device, copy] : shown_) keep.insert(copy);
    remove_other_copies(options().state_folder, kCopyPrefix, keep);
    return errors;
  }
  for (auto& [device, copy] : copies) shown_[device] = std::move(copy);
  std::set<std::string> keep;
  for (const auto& [device, copy] : shown_) keep.insert(copy);
  remove_other_copies(options().state_folder, kCopyPrefix, keep);
  return errors;
}

}  // namespace tovanel
