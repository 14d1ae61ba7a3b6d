/*
 * Points XFCE's desktop at one composed picture by writing to its settings daemon over the session
 * bus. The layout is worked out first, without the bus: what the desktop draws, which monitors
 * name it in the settings, and which it covers without drawing. Publishing then reads the channel
 * for its workspaces, composes the picture, writes style and image for each output and workspace,
 * and reads the channel again to see which older copies are still named. Failures are gathered per
 * monitor instead of ending the call at the first one.
 */
#include "platform/desktop/xfce_wallpaper.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "common/failure_of.hpp"
#include "platform/desktop/desktop_copies.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "platform/desktop/session_bus.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kXfconfName = "org.xfce.Xfconf";
constexpr const char* kXfconfPath = "/org/xfce/Xfconf";
constexpr const char* kXfconfInterface = "org.xfce.Xfconf";
constexpr const char* kChannel = "xfce4-desktop";
constexpr std::string_view kBackdrop = "/backdrop/screen0/monitor";
constexpr std::string_view kCopyPrefix = "xfce-";
// Milliseconds, for each bus call by itself: a publish makes several calls and can wait longer
// than this in total.
constexpr int kCallTimeoutMs = 10000;
constexpr std::int32_t kZoomed = 5;
constexpr std::int32_t kSpanningScreens = 6;

// What a failed call tells: the daemon not on the bus (the bus could not
// start it) is a missing service.
DesktopError xfconf_failure(GError* error) {
  // Classified before take_gerror is given the error. A null error counts as not absent.
  const bool absent =
      error && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
  std::string text = take_gerror(error);
  if (absent) {
    return DesktopError{"xfconfd is not running", std::move(text),
                        DesktopFault::SettingsServiceMissing};
  }
  return DesktopError{"xfconfd: " + text};
}

// xfconfd reached directly over the bus: its calls answer or fail at once,
// where a write through the client library's cache fails only later.
class XfconfChannel {
 public:
  // A bus that cannot be reached gets the same fault as a daemon missing from it, since the
  // settings are out of reach either way.
  static Result<XfconfChannel, DesktopError> connect(const std::optional<std::string>& bus) {
    auto connection = connect_session_bus(bus);
    if (!connection) {
      return std::unexpected(DesktopError{std::move(connection.error()), std::nullopt,
                                          DesktopFault::SettingsServiceMissing});
    }
    return XfconfChannel(std::move(*connection));
  }

  // Every property under `base` that holds text or a number; none when the
  // channel has nothing there yet.
  Result<std::vector<std::pair<std::string, std::string>>, DesktopError> list(
      const std::string& base) const {
    GError* error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), kXfconfName, kXfconfPath, kXfconfInterface, "GetAllProperties",
        g_variant_new("(ss)", kChannel, base.c_str()), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
    std::vector<std::pair<std::string, std::string>> found;
    if (!reply) {
      // The daemon answers a channel or folder it does not hold with an error of its own.
      gchar* remote = error ? g_dbus_error_get_remote_error(error) : nullptr;
      // Remote errors with this prefix become an empty list, so a first publish on a fresh channel
      // goes on. Timeouts and bus errors have other names and stay failures.
      const bool empty = remote && std::string_view(remote).starts_with("org.xfce.Xfconf.Error");
      g_free(remote);
      if (empty) {
        g_error_free(error);
        return found;
      }
      return std::unexpected(xfconf_failure(error));
    }
    GVariant* properties = g_variant_get_child_value(reply.get(), 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    // The name is borrowed from the reply and is copied into the list; the value is a new
    // reference on each turn and has to be released.
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        found.emplace_back(name, g_variant_get_string(value, nullptr));
      } else {
        // Kept with an empty value: the name alone still tells which workspaces exist.
        found.emplace_back(name, "");
      }
      g_variant_unref(value);
    }
    g_variant_unref(properties);
    return found;
  }

  // A floating `value`, as the g_variant_new functions return, is taken over by the message, so
  // callers must not release it.
  Result<void, DesktopError> set(const std::string& property, GVariant* value) const {
    GError* error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), kXfconfName, kXfconfPath, kXfconfInterface, "SetProperty",
        g_variant_new("(ssv)", kChannel, property.c_str(), value), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error));
    if (!reply) return std::unexpected(xfconf_failure(error));
    return {};
  }

 private:
  explicit XfconfChannel(BusConnectionPtr connection) : connection_(std::move(connection)) {}
  BusConnectionPtr connection_;
};

// The workspace folders ("workspace0", ...) the channel lists for any monitor.
std::set<std::string> listed_workspaces(
    const std::vector<std::pair<std::string, std::string>>& properties) {
  std::set<std::string> workspaces;
  for (const auto& [name, value] : properties) {
    if (!name.starts_with(kBackdrop)) continue;
    // In "/backdrop/screen0/monitorDP-1/workspace0/last-image" the search starts at 25, finds the
    // folder's slash at 29 and the next one at 40, which gives "workspace0". A name with nothing
    // after the workspace is skipped.
    const std::size_t folder = name.find("/workspace", kBackdrop.size());
    if (folder == std::string::npos) continue;
    const std::size_t end = name.find('/', folder + 1);
    if (end == std::string::npos) continue;
    workspaces.insert(name.substr(folder + 1, end - folder - 1));
  }
  // A channel with no workspace yet still needs a place to write to; this also guarantees publish
  // at least one write per folder.
  if (workspaces.empty()) workspaces.insert("workspace0");
  return workspaces;
}

}  // namespace

// A slash in the name would add a level to the property path. The ranges are spelled out, so the
// locale has no say and the bytes of non-ASCII letters are refused.
bool plain_output_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// One unusable output name fails the whole monitor; the folders gathered before it are not
// returned.
Result<std::vector<std::string>, std::string> xfce_monitor_folders(const NativeMonitor& monitor) {
  std::vector<std::string> folders;
  for (const auto& output : monitor.outputs) {
    if (!plain_output_name(output)) {
      return std::unexpected("the output name " + output + " cannot be an xfconf property name");
    }
    folders.push_back(std::string(kBackdrop) + output + "/");
  }
  return folders;
}

// The indices in `named_by` and `undrawn` count in `monitors` as passed in, not in the filtered
// `known`, so the caller can use them on its own list.
XfceLayout xfce_layout(const std::vector<NativeMonitor>& monitors) {
  XfceLayout layout;
  std::vector<NativeMonitor> known;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].outputs.empty()) continue;
    layout.named_by.push_back(i);
    known.push_back(monitors[i]);
  }
  if (known.empty()) return layout;
  // The window starts at (0, 0), as large as the monitors it knows span.
  const ScreenBounds reach = screen_bounds(known);
  const ScreenBounds window{0, 0, reach.width, reach.height};
  layout.spanning = known.size() > 1;
  layout.surface = layout.spanning ? window : monitor_bounds(known.front());
  // With one known monitor the picture may not fill the window. If that monitor starts at x = 960
  // and one without an output takes up 0 to 960, the window covers the second but the picture
  // leaves it out, so it ends up in `undrawn`.
  const auto drawn = overlap(*layout.surface, window);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto covered = overlap(monitor_bounds(monitors[i]), window);
    if (!covered) continue;
    const auto painted = drawn ? overlap(*covered, *drawn) : std::nullopt;
    // Measured against the covered part, not the whole monitor: one that is half outside the
    // window needs only its inner half painted.
    if (!painted || area(*painted) < area(*covered)) layout.undrawn.push_back(i);
  }
  return layout;
}

std::vector<DesktopError> XfceWallpaper::publish(const std::vector<MonitorPicture>& monitors) {
  std::vector<NativeMonitor> natives;
  for (const auto& entry : monitors) natives.push_back(entry.monitor);
  const XfceLayout layout = xfce_layout(natives);
  std::vector<DesktopError> errors;
  std::set<std::size_t> failed;
  const auto fail = [&](std::size_t i, DesktopError error) {
    // The first error of a monitor is the one reported; later ones for the same index are dropped,
    // so no monitor appears twice.
    if (failed.insert(i).second) errors.push_back(std::move(error));
  };
  for (const std::size_t i : layout.undrawn) {
    // Monitors this call was not asked to set are passed over without an error.
    if (!monitors[i].asked) continue;
    fail(i, wallpaper_not_set(natives[i],
                              "XFCE's desktop covers this monitor and draws no picture on it: the "
                              "monitor has no output of its own",
                              DesktopFault::NotDrawnByDesktop));
  }
  // The folders of the monitors XFCE knows; one whose output cannot be
  // named there is not set.
  std::vector<std::string> folders;
  // Includes monitors that were not asked for: all of the outputs' settings have to name the same
  // picture.
  for (const std::size_t i : layout.named_by) {
    auto named = xfce_monitor_folders(natives[i]);
    if (!named) {
      if (monitors[i].asked) fail(i, wallpaper_not_set(natives[i], named.error()));
      continue;
    }
    folders.insert(folders.end(), named->begin(), named->end());
  }
  if (!layout.surface || folders.empty()) return errors;
  std::vector<std::size_t> asked;
  // Monitors that already failed are left out; if no others remain, the settings are not touched.
  for (const std::size_t i : asked_on(*layout.surface, monitors)) {
    if (!failed.contains(i)) asked.push_back(i);
  }
  // Nothing this call set is on what XFCE draws.
  if (asked.empty()) return errors;
  const auto failed_all = [&](const DesktopError& cause) {
    for (const std::size_t i : asked) fail(i, wallpaper_not_set(natives[i], cause));
  };
  auto channel = XfconfChannel::connect(options().bus_address);
  if (!channel) {
    failed_all(channel.error());
    return errors;
  }
  // Read before the picture is made, so a daemon that does not answer leaves no new copy behind.
  auto before = channel->list("/backdrop");
  if (!before) {
    failed_all(before.error());
    return errors;
  }
  const std::set<std::string> workspaces = listed_workspaces(*before);
  auto picture = surface_picture(*layout.surface, monitors, kCopyPrefix);
  if (!picture) {
    failed_all(DesktopError{picture.error()});
    return errors;
  }
  const std::int32_t style = layout.spanning ? kSpanningScreens : kZoomed;
  Result<void, DesktopError> set;
  for (const auto& folder : folders) {
    for (const auto& workspace : workspaces) {
      // The style first: the image then shows as it should from its first frame.
      set = channel->set(folder + workspace + "/image-style", g_variant_new_int32(style));
      if (set) {
        set = channel->set(folder + workspace + "/last-image",
                           g_variant_new_string(picture->c_str()));
      }
      // The first failed write ends both loops, and its error then stands for every monitor asked
      // for.
      if (!set) break;
    }
    if (!set) break;
  }
  if (!set) {
    // A failed removal is ignored so that the error of the write is the one reported.
    std::error_code ignored;
    fs::remove(*picture, ignored);
    failed_all(set.error());
  }

  // Copies the channel no longer names are no longer shown.
  auto after = channel->list("/backdrop");
  // Without this list there is no telling which copies are in use, so none is removed.
  if (!after) return errors;
  std::set<std::string> named;
  // Takes the values of all properties, not just last-image, so a copy still named for an output
  // that is now unplugged counts as in use.
  for (const auto& [name, value] : *after) named.insert(value);
  remove_other_copies(options().state_folder, kCopyPrefix, named);
  return errors;
}

}  // namespace tovanel
