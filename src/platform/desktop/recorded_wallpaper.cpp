/*
 * Settles each reason for having no answer before calling still_shown, so the caller's probe runs
 * only for a record of this session. Even after a yes the result can be none, since
 * recorded_picture drops a picture whose file is gone.
 */
#include "platform/desktop/recorded_wallpaper.hpp"

#include <string>

#include "platform/desktop/monitor_assignment.hpp"
#include "platform/desktop/root_window_record.hpp"

namespace tovanel {

Result<std::optional<std::filesystem::path>, DesktopError> recorded_main_picture(
    const std::vector<NativeMonitor>& monitors, const std::filesystem::path& record_file,
    std::string_view session, const std::function<bool()>& still_shown) {
  const auto main = main_native_monitor(monitors);
  if (!main) return std::nullopt;
  auto record = read_root_window_record(record_file);
  if (!record) {
    return std::unexpected(DesktopError{std::string(kCurrentWallpaperFailed), record.error()});
  }
  if (!*record || (*record)->display != session) return std::nullopt;
  if (!still_shown()) return std::nullopt;
  return recorded_picture(**record, main->device_path);
}

}  // namespace tovanel
