#include "screensaver/screensaver_windows.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "core/backend_session.hpp"
#include "core/failure_log.hpp"
#include "core/page_language.hpp"
#include "screensaver/screensaver_pin.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/user_records.hpp"
#include "wallpaper/monitor_inventory.hpp"

namespace tovanel {
namespace {

bool file_exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::optional<std::string> screensaver_user_id(AppContext& app) {
  std::optional<std::string> user;
  if (auto bootstrap = app.state.bootstrap->lock()) user = state_user_id(**bootstrap);
  return signed_in_user_id(std::move(user), app.credentials);
}

// The settings in memory now; unknown, with their lock poisoned, counts as on.
bool pin_enabled_now(AppState& state) {
  auto bootstrap = state.bootstrap->lock();
  return !bootstrap || (*bootstrap)->settings.screensaver_pin_enabled;
}

}  // namespace

DesktopSettings snapshot_settings(AppState& state) {
  auto bootstrap = state.bootstrap->lock();
  if (!bootstrap) return default_desktop_settings();
  return (*bootstrap)->settings;
}

std::vector<RenderedImageRow> load_device_rendered_images(AppContext& app) {
  const auto user = screensaver_user_id(app);
  if (!user) return {};
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return {};
  const auto device = get_or_create_local_device_id(app.database, dirs->db);
  if (!device) return {};
  auto rows = fetch_rendered_images(app.database, dirs->db, *user, *device);
  if (!rows) return {};
  return std::move(*rows);
}

WindowConfig screensaver_window_config(std::uint32_t logical_index, bool pin_mode,
                                       std::string_view language) {
  WindowConfig config;
  config.label = std::string(kScreensaverLabelPrefix) + std::to_string(logical_index);
  config.url = "index.html?screensaver=" + std::to_string(logical_index) +
               (pin_mode ? "&pin=1" : "") + page_language_query(language);
  // Until its page titles it in the page's language.
  config.title = std::string(kScreensaverTitle);
  config.visible = false;
  config.decorations = false;
  config.always_on_top = true;
  config.skip_taskbar = true;
  return config;
}

namespace {

// Read as the windows open, after whatever the caller read before: the PIN
// switched on meanwhile counts. A PIN page without a stored PIN could never be
// left, so only a PIN known to be absent opens without one.
bool pin_mode_now(AppContext& app, const DesktopSettings& settings) {
  return (settings.screensaver_pin_enabled || pin_enabled_now(app.state)) &&
         !screensaver_pin_absent(app);
}

// Builds the windows that are missing and covers each monitor with its own.
// `raise_all`: every window is shown and focused; else only the new ones
// are shown, and the keyboard stays with the window the user is typing in.
Result<void, CommandError> cover_each_monitor(AppContext& app,
                                              const std::vector<MonitorSummary>& monitors,
                                              bool pin_mode, std::string_view language,
                                              bool raise_all) {
  const FailureLog log = app_log(app);
  for (const MonitorSummary& monitor : monitors) {
    const auto config = screensaver_window_config(monitor.logical_index, pin_mode, language);
    // An existing window keeps its page, and so the mode and language it was built with.
    const bool existed = app.shell.has_window(config.label);
    if (!existed) {
      if (auto built = app.shell.create_window(config); !built) {
        return plain_failure_of(built);
      }
    }
    // WebKitGTK binds no browser keys of its own, so there are none to switch off.
    // A window that covers less still shows the pictures; the pass does not fail for it.
    log_if_failed(log, "screensaver window " + config.label + " not over its monitor",
                  app.shell.cover_monitor(
                      config.label,
                      PhysicalRect{monitor.left, monitor.top, static_cast<int>(monitor.width),
                                   static_cast<int>(monitor.height)},
                      monitor_output_name(monitor.device_path)));
    if (raise_all) {
      log_if_failed(log, "screensaver window " + config.label + " not raised",
                    show_and_focus(app.shell, config.label));
    } else if (!existed) {
      log_if_failed(log, "screensaver window " + config.label + " not shown",
                    app.shell.show_window(config.label));
    }
  }
  return {};
}

}  // namespace

Result<void, CommandError> open_screensaver_windows(AppContext& app,
                                                    const DesktopSettings& settings) {
  auto monitors = TRY(load_monitor_inventory(app));
  if (monitors.empty()) return std::unexpected(CommandError(kScreensaverNoMonitors));
  return cover_each_monitor(app, monitors, pin_mode_now(app, settings), settings.language, true);
}

void follow_screensaver_monitors(AppContext& app) {
  const FailureLog log = app_log(app);
  auto monitors = load_monitor_inventory(app);
  // Fails closed: what cannot be read leaves every window up where it is.
  if (!monitors || monitors->empty()) {
    log("screensaver windows kept as they are: the monitors cannot be read");
    return;
  }
  const DesktopSettings settings = snapshot_settings(app.state);
  log_if_failed(
      log, "screensaver window for a new monitor not opened",
      cover_each_monitor(app, *monitors, pin_mode_now(app, settings), settings.language, false));
  // Only now that each monitor has its window, so that one always stays.
  for (const std::string& label : app.shell.window_labels()) {
    if (!is_screensaver_label(label)) continue;
    const bool kept = std::any_of(monitors->begin(), monitors->end(), [&](const auto& monitor) {
      return label == std::string(kScreensaverLabelPrefix) + std::to_string(monitor.logical_index);
    });
    if (!kept) {
      log_if_failed(log, "screensaver window " + label + " not closed",
                    app.shell.destroy_window(label));
    }
  }
}

std::string_view monitor_output_name(std::string_view device_path) {
  // "wayland:HEADLESS-1", "xrandr:DP-1": the desktop's kind, then the name.
  const auto colon = device_path.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (const char c : device_path.substr(0, colon)) {
    if (!(c >= 'a' && c <= 'z')) return {};
  }
  return device_path.substr(colon + 1);
}

bool is_screensaver_label(std::string_view label) {
  return label.size() >= kScreensaverLabelPrefix.size() &&
         label.starts_with(kScreensaverLabelPrefix);
}

void close_screensaver_windows(AppContext& app) {
  const FailureLog log = app_log(app);
  for (const std::string& label : app.shell.window_labels()) {
    if (is_screensaver_label(label)) {
      log_if_failed(log, "screensaver window " + label + " not closed",
                    app.shell.destroy_window(label));
    }
  }
}

void screensaver_stop(AppContext& app) {
  close_screensaver_windows(app);
  screensaver_showing().store(false);
  app.shell.emit_event("screensaver-stopped", "null");
}

Result<std::vector<std::string>, CommandError> load_screensaver_images(
    AppContext& app, std::uint32_t monitor_index) {
  auto monitors = TRY(load_monitor_inventory(app));
  const auto monitor = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorSummary& m) {
    return m.logical_index == monitor_index;
  });
  if (monitor == monitors.end()) return std::vector<std::string>{};
  auto rows = load_device_rendered_images(app);
  std::erase_if(rows, [&](const RenderedImageRow& row) {
    return row.monitor_device_path != monitor->device_path || !file_exists(row.rendered_path);
  });
  std::stable_sort(rows.begin(), rows.end(),
                   [](const RenderedImageRow& a, const RenderedImageRow& b) {
                     return a.cycle_order < b.cycle_order;
                   });
  std::vector<std::string> paths;
  paths.reserve(rows.size());
  for (auto& row : rows) paths.push_back(std::move(row.rendered_path));
  return paths;
}

}  // namespace tovanel
