#include "platform/desktop/xfce_wallpaper.hpp"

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
constexpr int kCallTimeoutMs = 10000;

// xfconfd reached directly over the bus: its calls answer or fail at once,
// where a write through the client library's cache fails only later.
class XfconfChannel {
 public:
  static std::expected<XfconfChannel, std::string> connect(const std::optional<std::string>& bus) {
    auto connection = connect_session_bus(bus);
    if (!connection) return failure_of(connection);
    return XfconfChannel(std::move(*connection));
  }

  // Every property under `base` that holds text or a number; none when the
  // channel has nothing there yet.
  std::expected<std::vector<std::pair<std::string, std::string>>, std::string> list(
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
      const bool empty = remote && std::string_view(remote).starts_with("org.xfce.Xfconf.Error");
      g_free(remote);
      if (empty) {
        g_error_free(error);
        return found;
      }
      return std::unexpected("xfconfd: " + take_gerror(error));
    }
    GVariant* properties = g_variant_get_child_value(reply.get(), 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        found.emplace_back(name, g_variant_get_string(value, nullptr));
      } else {
        found.emplace_back(name, "");
      }
      g_variant_unref(value);
    }
    g_variant_unref(properties);
    return found;
  }

  std::expected<void, std::string> set(const std::string& property, GVariant* value) const {
    GError* error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), kXfconfName, kXfconfPath, kXfconfInterface, "SetProperty",
        g_variant_new("(ssv)", kChannel, property.c_str(), value), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error));
    if (!reply) return std::unexpected("xfconfd: " + take_gerror(error));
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
    const std::size_t folder = name.find("/workspace", kBackdrop.size());
    if (folder == std::string::npos) continue;
    const std::size_t end = name.find('/', folder + 1);
    if (end == std::string::npos) continue;
    workspaces.insert(name.substr(folder + 1, end - folder - 1));
  }
  if (workspaces.empty()) workspaces.insert("workspace0");
  return workspaces;
}

}  // namespace

bool plain_output_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

std::expected<std::vector<std::string>, std::string> xfce_monitor_folders(
    const NativeMonitor& monitor) {
  std::vector<std::string> folders;
  for (const auto& output : monitor.outputs) {
    if (!plain_output_name(output)) {
      return std::unexpected("the output name " + output + " cannot be an xfconf property name");
    }
    folders.push_back(std::string(kBackdrop) + output + "/");
  }
  return folders;
}

std::vector<DesktopError> XfceWallpaper::publish(
    const std::vector<NativeMonitor>& /*monitors*/,
    const std::vector<std::pair<NativeMonitor, fs::path>>& pictures) {
  std::vector<DesktopError> errors;
  const auto failed_all = [&](const std::string& cause) {
    for (const auto& [monitor, image] : pictures)
      errors.push_back(wallpaper_not_set(monitor, cause));
  };
  auto channel = XfconfChannel::connect(options().bus_address);
  if (!channel) {
    failed_all(channel.error());
    return errors;
  }
  auto before = channel->list("/backdrop");
  if (!before) {
    failed_all(before.error());
    return errors;
  }
  const std::set<std::string> workspaces = listed_workspaces(*before);
  for (const auto& [monitor, image] : pictures) {
    auto folders = xfce_monitor_folders(monitor);
    if (!folders) {
      errors.push_back(wallpaper_not_set(monitor, folders.error()));
      continue;
    }
    // XFCE knows no monitor without an output and leaves it to the root window.
    if (folders->empty()) continue;
    auto copy = copy_for_desktop(image, options().state_folder, kCopyPrefix);
    if (!copy) {
      errors.push_back(wallpaper_not_set(monitor, copy.error()));
      continue;
    }
    std::expected<void, std::string> set;
    for (const auto& folder : *folders) {
      for (const auto& workspace : workspaces) {
        // The style first: the image then shows zoomed from its first frame.
        set = channel->set(folder + workspace + "/image-style", g_variant_new_int32(5));
        if (set) {
          set =
              channel->set(folder + workspace + "/last-image", g_variant_new_string(copy->c_str()));
        }
        if (!set) break;
      }
      if (!set) break;
    }
    if (!set) {
      std::error_code ignored;
      fs::remove(*copy, ignored);
      errors.push_back(wallpaper_not_set(monitor, set.error()));
    }
  }

  // Copies the channel no longer names are no longer shown.
  auto after = channel->list("/backdrop");
  if (!after) return errors;
  std::set<std::string> named;
  for (const auto& [name, value] : *after) named.insert(value);
  remove_other_copies(options().state_folder, kCopyPrefix, named);
  return errors;
}

}  // namespace tovanel
