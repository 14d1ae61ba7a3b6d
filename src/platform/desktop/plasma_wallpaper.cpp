#include "platform/desktop/plasma_wallpaper.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/failure_of.hpp"
#include "common/json_writer.hpp"
#include "platform/desktop/desktop_copies.hpp"
#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "platform/desktop/session_bus.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyPrefix = "plasma-";
constexpr int kCallTimeoutMs = 20000;

// JSON allows U+2028 and U+2029 in strings; older JavaScript ends a line there.
void escape_line_separators(std::string& text) {
  for (const auto& [raw, escaped] :
       {std::pair{"\xE2\x80\xA8", "\\u2028"}, std::pair{"\xE2\x80\xA9", "\\u2029"}}) {
    for (std::size_t at = text.find(raw); at != std::string::npos; at = text.find(raw, at + 6)) {
      text.replace(at, 3, escaped);
    }
  }
}

// The script's printed text.
std::expected<std::string, std::string> evaluate_script(const std::optional<std::string>& bus,
                                                        const std::string& script) {
  auto connection = connect_session_bus(bus);
  if (!connection) return failure_of(connection);
  auto reply = call_bus_method(
      connection->get(),
      {"org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript"},
      g_variant_new("(s)", script.c_str()), nullptr, kCallTimeoutMs);
  if (!reply) return std::unexpected("plasmashell: " + reply.error());
  std::string printed;
  if (g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(s)"))) {
    const gchar* text = nullptr;
    g_variant_get(reply->get(), "(&s)", &text);
    printed = text ? text : "";
  }
  return printed;
}

}  // namespace

std::string plasma_wallpaper_script(const std::vector<PlasmaMonitor>& monitors) {
  std::string wanted;
  JsonWriter json(wanted);
  json.begin_array();
  for (const auto& monitor : monitors) {
    json.begin_object()
        .key("x")
        .value(monitor.monitor.left)
        .key("y")
        .value(monitor.monitor.top)
        .key("width")
        .value(monitor.monitor.width)
        .key("height")
        .value(monitor.monitor.height)
        .key("image");
    if (monitor.uri) {
      json.value(*monitor.uri);
    } else {
      json.null();
    }
    json.end_object();
  }
  json.end_array();
  escape_line_separators(wanted);
  // Each desktop goes to the monitor it overlaps most; of equal overlaps, the
  // monitor further left, then further up. The last line printed reports
  // which monitors got a desktop and which desktops got no monitor.
  return "var monitors = " + wanted +
         ";\n"
         "function overlap(a, b) {\n"
         "  var w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);\n"
         "  var h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);\n"
         "  return w > 0 && h > 0 ? w * h : 0;\n"
         "}\n"
         "function before(a, b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }\n"
         "var matched = [];\n"
         "var unmatched = [];\n"
         "var all = desktops();\n"
         "for (var i = 0; i < all.length; i++) {\n"
         "  var d = all[i];\n"
         "  var g = screenGeometry(d.screen);\n"
         "  var best = -1;\n"
         "  var most = 0;\n"
         "  for (var j = 0; j < monitors.length; j++) {\n"
         "    var area = overlap(g, monitors[j]);\n"
         "    if (area > most || (area == most && area > 0 && before(monitors[j], "
         "monitors[best]))) {\n"
         "      best = j;\n"
         "      most = area;\n"
         "    }\n"
         "  }\n"
         "  if (best < 0) {\n"
         "    unmatched.push({screen: d.screen, x: g.x, y: g.y, width: g.width, height: "
         "g.height});\n"
         "    continue;\n"
         "  }\n"
         "  if (matched.indexOf(best) < 0) matched.push(best);\n"
         "  var image = monitors[best].image;\n"
         "  if (image === null) continue;\n"
         "  d.wallpaperPlugin = \"org.kde.image\";\n"
         "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "  d.writeConfig(\"Image\", image);\n"
         "}\n"
         "print(JSON.stringify({matched: matched, unmatched: unmatched}));\n";
}

std::expected<PlasmaMatch, std::string> parse_plasma_match(std::string_view printed,
                                                           std::size_t monitor_count) {
  // Plasma prints each line with a line feed; the report is the last line.
  std::string_view last = printed;
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.remove_suffix(1);
  if (const auto feed = last.rfind('\n'); feed != std::string_view::npos) {
    last.remove_prefix(feed + 1);
  }
  const auto report = nlohmann::json::parse(last, nullptr, false);
  const auto bad = [&] {
    return std::unexpected("plasmashell answered no report: " + std::string(last.substr(0, 200)));
  };
  if (!report.is_object() || !report.contains("matched") || !report["matched"].is_array() ||
      !report.contains("unmatched") || !report["unmatched"].is_array()) {
    return bad();
  }
  PlasmaMatch match;
  match.matched.assign(monitor_count, false);
  for (const auto& index : report["matched"]) {
    if (!index.is_number_unsigned() || index.get<std::size_t>() >= monitor_count) return bad();
    match.matched[index.get<std::size_t>()] = true;
  }
  for (const auto& desktop : report["unmatched"]) {
    const auto number = [&](const char* key) -> std::int64_t {
      return desktop.is_object() && desktop.contains(key) && desktop[key].is_number_integer()
                 ? desktop[key].get<std::int64_t>()
                 : 0;
    };
    match.unmatched_desktops.push_back(fmt::format("screen {} rect=({}, {}, {}x{})",
                                                   number("screen"), number("x"), number("y"),
                                                   number("width"), number("height")));
  }
  return match;
}

std::vector<DesktopError> PlasmaWallpaper::publish(
    const std::vector<NativeMonitor>& monitors,
    const std::vector<std::pair<NativeMonitor, fs::path>>& pictures) {
  std::vector<DesktopError> errors;
  std::vector<PlasmaMonitor> wanted;
  for (const auto& monitor : monitors) wanted.push_back({monitor, std::nullopt});
  std::map<std::string, std::string> copies;
  // Where each picture's monitor stands in `wanted`.
  std::vector<std::pair<std::size_t, NativeMonitor>> asked;
  for (const auto& [monitor, image] : pictures) {
    const auto at =
        std::ranges::find_if(wanted, [&](const PlasmaMonitor& m) { return m.monitor == monitor; });
    if (at == wanted.end()) continue;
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
    at->uri = *uri;
    asked.emplace_back(static_cast<std::size_t>(at - wanted.begin()), monitor);
    copies[monitor.device_path] = copy->string();
  }
  const auto keep_shown = [&] {
    std::set<std::string> keep;
    for (const auto& [device, copy] : shown_) keep.insert(copy);
    remove_other_copies(options().state_folder, kCopyPrefix, keep);
  };
  if (asked.empty()) return errors;
  auto printed = evaluate_script(options().bus_address, plasma_wallpaper_script(wanted));
  auto match = printed ? parse_plasma_match(*printed, wanted.size())
                       : std::expected<PlasmaMatch, std::string>(std::unexpected(printed.error()));
  if (!match) {
    for (const auto& [index, monitor] : asked) {
      errors.push_back(wallpaper_not_set(monitor, match.error()));
    }
    keep_shown();
    return errors;
  }
  for (const auto& [index, monitor] : asked) {
    if (match->matched[index]) {
      shown_[monitor.device_path] = copies[monitor.device_path];
    } else {
      errors.push_back(wallpaper_not_set(monitor, "no Plasma desktop is on this monitor"));
    }
  }
  if (options().log) {
    for (const auto& desktop : match->unmatched_desktops) {
      options().log("the Plasma desktop of " + desktop + " is on no monitor");
    }
  }
  keep_shown();
  return errors;
}

}  // namespace tovanel
