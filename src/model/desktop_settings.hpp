#pragma once
// The per-user settings record, its one JSON writer and its strict readers.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tovanel {

enum class WallpaperMode : std::uint8_t { Latest = 0, FavoritesFirst = 1, Shuffle = 2 };

// "latest", "favorites_first", "shuffle".
std::string_view wallpaper_mode_name(WallpaperMode mode);

// Members in the order of the JSON keys and of the positional form.
struct DesktopSettings {
  bool sync_enabled = true;
  std::vector<std::string> enabled_group_ids;
  WallpaperMode wallpaper_mode = WallpaperMode::FavoritesFirst;
  std::uint32_t interval_minutes = 1;
  std::optional<std::string> last_wallpaper_photo_id;
  bool lockscreen_enabled = true;
  bool screensaver_enabled = true;
  std::uint32_t screensaver_idle_minutes = 30;
  bool wifi_only = false;
  std::uint32_t cache_limit_mb = 2048;
  bool autostart_enabled = false;
  bool screensaver_pin_enabled = false;
  std::string language;
  bool gallery_license_accepted = false;
  std::optional<std::string> terms_accepted_version;
  bool guide_shown = false;
  std::optional<std::string> install_id;
  std::optional<std::string> install_date;
  bool install_reported = false;

  friend bool operator==(const DesktopSettings&, const DesktopSettings&) = default;
};

DesktopSettings default_desktop_settings();

// One compact JSON object with all 19 keys in member order. Fails only for a
// text that is not UTF-8.
Result<std::string, std::string> serialize_desktop_settings(const DesktopSettings& settings);

// An object (exact keys, others skipped, required keys, exact kinds) or an array
// of 10 to 19 values in member order.
Result<DesktopSettings, std::string> parse_desktop_settings_value(const nlohmann::json& value);

// Exactly one JSON value, as for parse_desktop_settings_value, with white space
// around it; a key of the record given twice fails.
Result<DesktopSettings, std::string> parse_desktop_settings_text(std::string_view text);

// The stored text's reader under the name the database layer knows it by.
inline Result<DesktopSettings, std::string> parse_desktop_settings_json(std::string_view text) {
  return parse_desktop_settings_text(text);
}

}  // namespace tovanel
