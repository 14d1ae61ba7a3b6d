/*
 * Sets Plasma's wallpapers with two scripts run inside plasmashell. The first lists the desktops
 * with their screen rectangles; publish() maps those to monitor pixels, composes one picture per
 * screen that holds an asked monitor, and sends the second script, which sets the pictures and
 * prints the positions it managed. Each script reports as one line of JSON, which the parse
 * functions check strictly before anything relies on it. Failures are gathered per monitor, and
 * shown_ remembers between calls which copy each screen uses, so that the copies no longer needed
 * can be removed.
 */
#include "platform/desktop/plasma_wallpaper.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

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
constexpr const char* kPlasmaShell = "org.kde.plasmashell";
constexpr int kCallTimeoutMs = 20000;

// JSON allows U+2028 and U+2029 in strings; older JavaScript ends a line there.
void escape_line_separators(std::string& text) {
  // Each separator is three bytes in UTF-8 and its escape six characters, hence the replaced
  // length of 3 and the search resuming at + 6, just behind the inserted text.
  for (const auto& [raw, escaped] :
       {std::pair{"\xE2\x80\xA8", "\\u2028"}, std::pair{"\xE2\x80\xA9", "\\u2029"}}) {
    for (std::size_t at = text.find(raw); at != std::string::npos; at = text.find(raw, at + 6)) {
      text.replace(at, 3, escaped);
    }
  }
}

// The script's printed text; plasmashell not on the bus is a missing shell.
Result<std::string, DesktopError> evaluate_script(GDBusConnection* connection,
                                                  const std::string& script) {
  // The owner of the name is looked up after a failed call, not before it. Only a definite "no
  // owner" becomes ShellMissing; if that question fails too, the error of the call itself is
  // reported.
  auto reply = call_bus_method(
      connection, {kPlasmaShell, "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript"},
      g_variant_new("(s)", script.c_str()), nullptr, kCallTimeoutMs);
  if (!reply) {
    if (name_has_owner(connection, kPlasmaShell) == false) {
      return std::unexpected(
          DesktopError{"plasmashell is not running", reply.error(), DesktopFault::ShellMissing});
    }
    return std::unexpected(DesktopError{"plasmashell: " + reply.error()});
  }
  std::string printed;
  // A reply of another type leaves the text empty, which the parsers then reject as no report.
  // "&s" borrows the string from the reply, so it is copied while the reply is still held.
  if (g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(s)"))) {
    const gchar* text = nullptr;
    g_variant_get(reply->get(), "(&s)", &text);
    printed = text ? text : "";
  }
  return printed;
}

// Plasma prints each line with a line feed; a script's report is its last line.
std::string_view last_line(std::string_view printed) {
  // Trailing line ends go first, or the search for the last feed would find the closing one and
  // leave nothing: "note\n[]\n" becomes "note\n[]" and then "[]".
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) {
    printed.remove_suffix(1);
  }
  if (const auto feed = printed.rfind('\n'); feed != std::string_view::npos) {
    printed.remove_prefix(feed + 1);
  }
  return printed;
}

// Quotes at most 200 bytes of the line, so a long answer does not swell the error message.
std::string no_report(std::string_view line) {
  return "plasmashell answered no report: " + std::string(line.substr(0, 200));
}

template <typename Number>
std::optional<Number> number_in(const nlohmann::json& object, const char* key) {
  // Read as 64 bits and then checked against the target's range, so a width of -1 is refused
  // instead of wrapping to a huge unsigned number. A missing key or a fraction such as 1.5 gives
  // none as well.
  if (!object.contains(key) || !object[key].is_number_integer()) return std::nullopt;
  const auto value = object[key].get<std::int64_t>();
  if (value < std::numeric_limits<Number>::min() || value > std::numeric_limits<Number>::max()) {
    return std::nullopt;
  }
  return static_cast<Number>(value);
}

std::string describe(const PlasmaDesktop& desktop) {
  return fmt::format("screen {} rect=({}, {}, {}x{})", desktop.screen, desktop.rect.left,
                     desktop.rect.top, desktop.rect.width, desktop.rect.height);
}

}  // namespace

// Looks for the monitor whose size is the screen's times one scale on both axes. A screen of
// 1920x1080 at (1920, 0) and a monitor of 3840x2160 at (3840, 0) give scale 2: the height matches
// at 2160 and the left edge at 3840, so the monitor's bounds are returned.
ScreenBounds plasma_screen_pixels(const ScreenBounds& screen,
                                  const std::vector<NativeMonitor>& monitors) {
  // An empty screen has no scale, and its width is a divisor below.
  if (screen.width == 0 || screen.height == 0) return screen;
  // Exact matches are tried on all monitors first; otherwise an unscaled 1920x1080 screen at the
  // origin could be taken for a 3840x2160 monitor that starts at the same place.
  for (const auto& monitor : monitors) {
    if (monitor_bounds(monitor) == screen) return screen;
  }
  for (const auto& monitor : monitors) {
    const ScreenBounds pixels = monitor_bounds(monitor);
    if (pixels.width <= screen.width || pixels.height <= screen.height) continue;
    const double scale = static_cast<double>(pixels.width) / screen.width;
    // Each logical length is rounded: a pixel of it is a scale of device pixels.
    const auto near = [scale](double logical, double device) {
      // With 2560x1440 shown as 1707x960 the scale comes to about 1.4997, and 960 times that is
      // about 1439.7: not equal to 1440, but well within one scale.
      return std::abs(logical * scale - device) <= scale;
    };
    if (!near(screen.height, pixels.height)) continue;
    const bool same_place = pixels.left == screen.left && pixels.top == screen.top;
    const bool scaled_place = near(screen.left, pixels.left) && near(screen.top, pixels.top);
    if (same_place || scaled_place) return pixels;
  }
  return screen;
}

std::string plasma_desktops_script() {
  return "var found = [];\n"
         "var all = desktops();\n"
         "for (var i = 0; i < all.length; i++) {\n"
         "  var g = screenGeometry(all[i].screen);\n"
         "  found.push({screen: all[i].screen, x: g.x, y: g.y, width: g.width, height: "
         "g.height});\n"
         "}\n"
         "print(JSON.stringify(found));\n";
}

Result<std::vector<PlasmaDesktop>, std::string> parse_plasma_desktops(std::string_view printed) {
  const std::string_view line = last_line(printed);
  const auto report = nlohmann::json::parse(line, nullptr, false);
  // With exceptions turned off, malformed text parses to a discarded value, which is no array and
  // so fails here too. An empty array passes and means that there are no desktops.
  if (!report.is_array()) return std::unexpected(no_report(line));
  std::vector<PlasmaDesktop> found;
  for (const auto& desktop : report) {
    if (!desktop.is_object()) return std::unexpected(no_report(line));
    const auto screen = number_in<int>(desktop, "screen");
    const auto x = number_in<std::int32_t>(desktop, "x");
    const auto y = number_in<std::int32_t>(desktop, "y");
    const auto width = number_in<std::uint32_t>(desktop, "width");
    const auto height = number_in<std::uint32_t>(desktop, "height");
    // One incomplete entry rejects the whole report, so publish() never works from a partial list
    // of screens.
    if (!screen || !x || !y || !width || !height) return std::unexpected(no_report(line));
    found.push_back({*screen, {*x, *y, *width, *height}});
  }
  return found;
}

// The script reports screens by their position in `pictures`, so the caller must keep that order
// to read the answer. It goes through all desktops without stopping at a match, since several can
// share a screen, and lists a position once however many desktops it set.
std::string plasma_wallpaper_script(const std::vector<PlasmaScreenPicture>& pictures) {
  std::string wanted;
  JsonWriter json(wanted);
  json.begin_array();
  for (const auto& picture : pictures) {
    json.begin_object()
        .key("screen")
        .value(std::int64_t{picture.screen.screen})
        .key("x")
        .value(picture.screen.rect.left)
        .key("y")
        .value(picture.screen.rect.top)
        .key("width")
        .value(picture.screen.rect.width)
        .key("height")
        .value(picture.screen.rect.height)
        .key("image")
        .value(picture.uri)
        .end_object();
  }
  json.end_array();
  // Done on the JSON alone, before it is joined to the script, where the escapes stand inside
  // string literals and read back as the same characters.
  escape_line_separators(wanted);
  // A screen that moved or changed its size since the pictures were made is
  // left as it is, and reported so.
  return "var wanted = " + wanted +
         ";\n"
         "var set = [];\n"
         "var all = desktops();\n"
         "for (var i = 0; i < all.length; i++) {\n"
         "  var d = all[i];\n"
         "  var g = screenGeometry(d.screen);\n"
         "  for (var j = 0; j < wanted.length; j++) {\n"
         "    var w = wanted[j];\n"
         "    if (d.screen != w.screen || g.x != w.x || g.y != w.y || g.width != w.width ||\n"
         "        g.height != w.height) continue;\n"
         "    d.wallpaperPlugin = \"org.kde.image\";\n"
         "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "    d.writeConfig(\"Image\", w.image);\n"
         "    if (set.indexOf(j) < 0) set.push(j);\n"
         "  }\n"
         "}\n"
         "print(JSON.stringify({set: set}));\n";
}

Result<std::vector<bool>, std::string> parse_plasma_set(std::string_view printed,
                                                        std::size_t count) {
  const std::string_view line = last_line(printed);
  const auto report = nlohmann::json::parse(line, nullptr, false);
  if (!report.is_object() || !report.contains("set") || !report["set"].is_array()) {
    return std::unexpected(no_report(line));
  }
  // Positions the script does not name stay false, which publish() reads as a screen that no
  // longer matched. With a count of 2, positions 0 and 1 are accepted; 2 or a negative number
  // rejects the report.
  std::vector<bool> set(count, false);
  for (const auto& index : report["set"]) {
    if (!index.is_number_unsigned() || index.get<std::size_t>() >= count) {
      return std::unexpected(no_report(line));
    }
    set[index.get<std::size_t>()] = true;
  }
  return set;
}

// Errors before the second script end the call for all asked monitors; from the screen loop on,
// one screen's failure leaves the others to go ahead.
std::vector<DesktopError> PlasmaWallpaper::publish(const std::vector<MonitorPicture>& monitors) {
  std::vector<DesktopError> errors;
  std::set<std::size_t> failed;
  // Keeps the first error for each monitor: one that spans two failing screens is still reported
  // once.
  const auto fail = [&](std::size_t i, DesktopError error) {
    if (failed.insert(i).second) errors.push_back(std::move(error));
  };
  const auto fail_each = [&](const std::vector<std::size_t>& which, const DesktopError& cause) {
    for (const std::size_t i : which) fail(i, wallpaper_not_set(monitors[i].monitor, cause));
  };
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].asked) asked.push_back(i);
  }
  // Without an asked monitor there is nothing to change, so the bus is left alone.
  if (asked.empty()) return errors;
  auto connection = connect_session_bus(options().bus_address);
  if (!connection) {
    fail_each(asked,
              DesktopError{connection.error(), std::nullopt, DesktopFault::SettingsServiceMissing});
    return errors;
  }
  auto printed = evaluate_script(connection->get(), plasma_desktops_script());
  if (!printed) {
    fail_each(asked, printed.error());
    return errors;
  }
  auto desktops = parse_plasma_desktops(*printed);
  if (!desktops) {
    fail_each(asked, DesktopError{desktops.error()});
    return errors;
  }
  // Each screen once, however many desktops (activities) it has, with its
  // place in the monitors' pixels.
  std::vector<NativeMonitor> natives;
  for (const auto& entry : monitors) natives.push_back(entry.monitor);
  std::vector<PlasmaDesktop> screens;
  std::vector<ScreenBounds> pixels;
  for (const auto& desktop : *desktops) {
    // Equality covers number and rectangle. pixels grows together with screens, so pixels[k] is
    // always the place of screens[k].
    if (std::ranges::find(screens, desktop) != screens.end()) continue;
    screens.push_back(desktop);
    pixels.push_back(plasma_screen_pixels(desktop.rect, natives));
  }
  for (const std::size_t i : asked) {
    const ScreenBounds monitor = monitor_bounds(monitors[i].monitor);
    const bool covered = std::ranges::any_of(
        pixels, [&](const ScreenBounds& s) { return overlap(s, monitor).has_value(); });
    if (!covered) {
      fail(i, wallpaper_not_set(monitors[i].monitor, "no Plasma desktop is on this monitor",
                                DesktopFault::NotDrawnByDesktop));
    }
  }

  std::vector<PlasmaScreenPicture> wanted;
  std::vector<std::vector<std::size_t>> wanted_by;
  std::vector<std::string> copies;
  for (std::size_t k = 0; k < screens.size(); ++k) {
    const auto& screen = screens[k];
    const auto on_screen = asked_on(pixels[k], monitors);
    const bool on_a_monitor = std::ranges::any_of(monitors, [&](const MonitorPicture& m) {
      return overlap(pixels[k], monitor_bounds(m.monitor)).has_value();
    });
    // Logged whether or not this call asked for anything there. Such a screen has no asked monitor
    // either, so the check below skips it.
    if (!on_a_monitor && options().log) {
      options().log("the Plasma desktop of " + describe(screen) + " is on no monitor");
    }
    // Nothing this call set is on the screen.
    if (on_screen.empty()) continue;
    // Given all monitors, not just the asked ones, so a screen spanning two keeps the other's
    // remembered picture when one changes.
    auto copy = surface_picture(pixels[k], monitors, kCopyPrefix);
    // The URI is missing in two cases, a failed copy or a path that cannot be made into one, and
    // the error below tells them apart by `copy`.
    const auto uri = copy ? file_uri(*copy) : std::nullopt;
    if (!uri) {
      fail_each(on_screen,
                DesktopError{copy ? "not an absolute path: " + copy->string() : copy.error()});
      continue;
    }
    // These three lists grow together past the failures above, so one position j stands for the
    // same screen in them and in the script's answer.
    wanted.push_back({screen, *uri});
    wanted_by.push_back(on_screen);
    copies.push_back(copy->string());
  }
  // Run after shown_ has its final state for the call: a screen that was set keeps its new copy,
  // and one that failed keeps the copy it had before.
  const auto keep_shown = [&] {
    std::set<std::string> keep;
    for (const auto& [screen, copy] : shown_) keep.insert(copy);
    remove_other_copies(options().state_folder, kCopyPrefix, keep);
  };
  if (wanted.empty()) {
    keep_shown();
    return errors;
  }
  auto answer = evaluate_script(connection->get(), plasma_wallpaper_script(wanted));
  // The empty error is a mere filler for a failed call; the loop tests `answer` first and never
  // reads it.
  auto set = answer ? parse_plasma_set(*answer, wanted.size())
                    : Result<std::vector<bool>, std::string>(std::unexpected(std::string()));
  for (std::size_t j = 0; j < wanted.size(); ++j) {
    if (!answer) {
      fail_each(wanted_by[j], answer.error());
    } else if (!set) {
      fail_each(wanted_by[j], DesktopError{set.error()});
    } else if (!(*set)[j]) {
      fail_each(wanted_by[j],
                DesktopError{"Plasma's " + describe(wanted[j].screen) +
                             " changed while its picture was made; set the wallpaper again"});
    } else {
      // Recorded once Plasma confirms the screen, replacing the screen's former copy in the set to
      // keep.
      shown_[wanted[j].screen.screen] = copies[j];
    }
  }
  keep_shown();
  return errors;
}

}  // namespace tovanel
