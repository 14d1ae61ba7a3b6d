/*
 * Reads and writes the settings record as JSON. Both reading forms run on one table of fields,
 * which ties a key to a member, a reader for its kind and a rule for its absence: read_object
 * looks the keys up by name, read_positional takes the table's order as the array's. Text is
 * parsed first, with a watch for repeated keys, and then goes the same way as an already parsed
 * value. The writer does not use the table but spells the keys out itself, so a new member needs
 * an entry in both places.
 */
#include "model/desktop_settings.hpp"

#include <array>
#include <functional>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "common/failure_of.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"

namespace tovanel {

using nlohmann::json;

namespace {

// Used in both directions, by mode_from_name for reading and wallpaper_mode_name for writing, so
// the two cannot disagree. The error texts below list the names separately and have to be kept in
// step.
constexpr std::array<std::pair<std::string_view, WallpaperMode>, 3> kWallpaperModes{{
    {"latest", WallpaperMode::Latest},
    {"favorites_first", WallpaperMode::FavoritesFirst},
    {"shuffle", WallpaperMode::Shuffle},
}};

using ReadResult = Result<void, std::string>;

// Returns the bare error, which converts to the result of whichever reader calls it.
std::unexpected<std::string> wrong_kind(std::string_view key, std::string_view expected) {
  return std::unexpected(fmt::format("invalid value for \"{}\": expected {}", key, expected));
}

ReadResult read_bool(const json& v, std::string_view key, bool& out) {
  if (!v.is_boolean()) return wrong_kind(key, "true or false");
  out = v.get<bool>();
  return {};
}

// Accepts 0 to 4294967295. 4294967296 is out of range, and 5.0 fails as well, because the parser
// stores a literal with a decimal point as a floating-point number.
ReadResult read_u32(const json& v, std::string_view key, std::uint32_t& out) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // The parser makes a signed integer only of a literal with a minus sign, so
  // a signed zero was written "-0". Positive signed values come from values
  // built in the program, not from text.
  const bool fits = (v.is_number_unsigned() && v.get<std::uint64_t>() <= kMax) ||
                    (v.is_number_integer() && v.get<std::int64_t>() > 0 &&
                     v.get<std::int64_t>() <= static_cast<std::int64_t>(kMax));
  if (!fits) return wrong_kind(key, "an unsigned 32-bit integer");
  // The check above has bounded the value, so the narrowing loses nothing.
  out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
  return {};
}

ReadResult read_string(const json& v, std::string_view key, std::string& out) {
  if (!v.is_string()) return wrong_kind(key, "a string");
  out = v.get<std::string>();
  return {};
}

// Null clears the member, while an empty string is kept as a present, empty value.
ReadResult read_optional_string(const json& v, std::string_view key,
                                std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return wrong_kind(key, "a string or null");
  out = v.get<std::string>();
  return {};
}

ReadResult read_string_list(const json& v, std::string_view key, std::vector<std::string>& out) {
  if (!v.is_array()) return wrong_kind(key, "an array of strings");
  // Collected apart from `out`, so a wrong element halfway through leaves the member as it was.
  std::vector<std::string> list;
  for (const auto& element : v) {
    if (!element.is_string()) return wrong_kind(key, "an array of strings");
    list.push_back(element.get<std::string>());
  }
  out = std::move(list);
  return {};
}

// Names are compared exactly, so "Latest" is an unknown variant.
ReadResult mode_from_name(std::string_view name, std::string_view key, WallpaperMode& out) {
  for (const auto& [mode_name, mode] : kWallpaperModes) {
    if (name == mode_name) {
      out = mode;
      return {};
    }
  }
  return std::unexpected(fmt::format(
      "unknown variant \"{}\" for \"{}\": expected one of \"latest\", \"favorites_first\", "
      "\"shuffle\"",
      name, key));
}

ReadResult read_wallpaper_mode(const json& v, std::string_view key, WallpaperMode& out) {
  if (v.is_string()) return mode_from_name(v.get_ref<const std::string&>(), key, out);
  // The unit-variant object form: {"shuffle":null}.
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    return mode_from_name(v.begin().key(), key, out);
  }
  return wrong_kind(key, "one of \"latest\", \"favorites_first\", \"shuffle\"");
}

// What a reader does with a key the object lacks: fail, or keep the record's
// missing-key value (which the record below already holds).
enum class WhenMissing { Required, Default };

// One row of the table. The reader is wrapped to take the whole record, which lets members of
// different types share one row type; the key is passed in for the error message.
struct Field {
  std::string_view key;
  WhenMissing missing;
  std::function<ReadResult(const json&, std::string_view, DesktopSettings&)> read;
};

// Binds a member to its reader. The reader must take a reference to the member's own type, so
// pairing a bool with read_u32 does not compile.
template <typename T, typename Reader>
Field field(std::string_view key, WhenMissing missing, T DesktopSettings::*member, Reader reader) {
  return {key, missing, [member, reader](const json& v, std::string_view k, DesktopSettings& s) {
            return reader(v, k, s.*member);
          }};
}

const std::vector<Field>& fields() {
  using M = WhenMissing;
  using S = DesktopSettings;
  // Built on the first call and shared afterwards. The row order is the positional form's order:
  // inserting or moving a row would make stored arrays put values into the wrong members, so new
  // rows belong at the end, with a default.
  static const std::vector<Field> table{
      field("syncEnabled", M::Required, &S::sync_enabled, read_bool),
      field("enabledGroupIds", M::Required, &S::enabled_group_ids, read_string_list),
      field("wallpaperMode", M::Required, &S::wallpaper_mode, read_wallpaper_mode),
      field("intervalMinutes", M::Required, &S::interval_minutes, read_u32),
      field("lastWallpaperPhotoId", M::Default, &S::last_wallpaper_photo_id, read_optional_string),
      field("lockscreenEnabled", M::Required, &S::lockscreen_enabled, read_bool),
      field("screensaverEnabled", M::Required, &S::screensaver_enabled, read_bool),
      field("screensaverIdleMinutes", M::Default, &S::screensaver_idle_minutes, read_u32),
      field("wifiOnly", M::Required, &S::wifi_only, read_bool),
      field("cacheLimitMb", M::Required, &S::cache_limit_mb, read_u32),
      field("autostartEnabled", M::Default, &S::autostart_enabled, read_bool),
      field("screensaverPinEnabled", M::Default, &S::screensaver_pin_enabled, read_bool),
      field("language", M::Default, &S::language, read_string),
      field("galleryLicenseAccepted", M::Default, &S::gallery_license_accepted, read_bool),
      field("termsAcceptedVersion", M::Default, &S::terms_accepted_version, read_optional_string),
      field("guideShown", M::Default, &S::guide_shown, read_bool),
      field("installId", M::Default, &S::install_id, read_optional_string),
      field("installDate", M::Default, &S::install_date, read_optional_string),
      field("installReported", M::Default, &S::install_reported, read_bool),
  };
  return table;
}

// The last required row, cacheLimitMb, is the tenth, so a shorter array would lack a required
// value. The two Default rows before it cannot be left out of an array: lastWallpaperPhotoId needs
// at least a null there, screensaverIdleMinutes a number.
constexpr std::size_t kRequiredPositional = 10;

// Keys that may be missing take the default record's values; the others must be
// present, so starting from the default record gives every missing-key value.
Result<DesktopSettings, std::string> read_object(const json& object) {
  DesktopSettings settings = default_desktop_settings();
  // Walks the table and not the object, so unknown keys are never looked at, and with several
  // faults the first in table order is reported.
  for (const auto& f : fields()) {
    const auto member = object.find(f.key);
    if (member == object.end()) {
      if (f.missing == WhenMissing::Required) {
        return std::unexpected(fmt::format("missing key \"{}\"", f.key));
      }
      continue;
    }
    // A Default key that is present is still checked: "language":null is an error, not the
    // default.
    TRY(f.read(*member, f.key, settings));
  }
  return settings;
}

// Nine values give "invalid length 9, expected 10 to 19 elements". Twelve values fill the members
// up to screensaver_pin_enabled, and language and those after it keep their defaults.
Result<DesktopSettings, std::string> read_positional(const json& array) {
  const auto& table = fields();
  if (array.size() < kRequiredPositional || array.size() > table.size()) {
    return std::unexpected(fmt::format("invalid length {}, expected {} to {} elements",
                                       array.size(), kRequiredPositional, table.size()));
  }
  DesktopSettings settings = default_desktop_settings();
  for (std::size_t i = 0; i < array.size(); ++i) {
    TRY(table[i].read(array[i], table[i].key, settings));
  }
  return settings;
}

// Limits the duplicate check to known keys; an unknown key may be repeated, as read_object skips
// it anyway.
bool is_record_key(std::string_view key) {
  for (const auto& f : fields()) {
    if (f.key == key) return true;
  }
  return false;
}

// Writes null where a value is absent instead of dropping the key; read_optional_string turns it
// back into an absent value.
void append_optional(std::string& out, const std::optional<std::string>& value) {
  if (value) {
    append_json_string(out, *value);
  } else {
    out += "null";
  }
}

}  // namespace

std::string_view wallpaper_mode_name(WallpaperMode mode) {
  for (const auto& [name, value] : kWallpaperModes) {
    if (value == mode) return name;
  }
  // Reached only by a value outside the three enumerators; it gives the name of the record's
  // default mode.
  return "favorites_first";
}

DesktopSettings default_desktop_settings() {
  return DesktopSettings{};
}

Result<std::string, std::string> serialize_desktop_settings(const DesktopSettings& s) {
  // Checks the free texts before anything is written, so a failure never yields half an object. A
  // new text member must be added here too.
  const auto texts_valid = [&] {
    for (const auto& id : s.enabled_group_ids) {
      if (!is_valid_utf8(id)) return false;
    }
    for (const auto* optional :
         {&s.last_wallpaper_photo_id, &s.terms_accepted_version, &s.install_id, &s.install_date}) {
      if (*optional && !is_valid_utf8(**optional)) return false;
    }
    return is_valid_utf8(s.language);
  };
  if (!texts_valid()) return std::unexpected(std::string("settings text is not valid UTF-8"));

  const auto flag = [](bool value) { return value ? "true" : "false"; };
  std::string out = "{\"syncEnabled\":";
  out += flag(s.sync_enabled);
  out += ",\"enabledGroupIds\":[";
  for (std::size_t i = 0; i < s.enabled_group_ids.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, s.enabled_group_ids[i]);
  }
  out += "],\"wallpaperMode\":";
  append_json_string(out, wallpaper_mode_name(s.wallpaper_mode));
  out += fmt::format(",\"intervalMinutes\":{},\"lastWallpaperPhotoId\":", s.interval_minutes);
  append_optional(out, s.last_wallpaper_photo_id);
  out += fmt::format(
      ",\"lockscreenEnabled\":{},\"screensaverEnabled\":{},\"screensaverIdleMinutes\":{},"
      "\"wifiOnly\":{},\"cacheLimitMb\":{},\"autostartEnabled\":{},\"screensaverPinEnabled\":{},"
      "\"language\":",
      flag(s.lockscreen_enabled), flag(s.screensaver_enabled), s.screensaver_idle_minutes,
      flag(s.wifi_only), s.cache_limit_mb, flag(s.autostart_enabled),
      flag(s.screensaver_pin_enabled));
  append_json_string(out, s.language);
  out += fmt::format(",\"galleryLicenseAccepted\":{},\"termsAcceptedVersion\":",
                     flag(s.gallery_license_accepted));
  append_optional(out, s.terms_accepted_version);
  out += fmt::format(",\"guideShown\":{},\"installId\":", flag(s.guide_shown));
  append_optional(out, s.install_id);
  out += ",\"installDate\":";
  append_optional(out, s.install_date);
  // In the format string "}}" stands for one literal brace, so "{}}}" is the flag followed by the
  // object's closing brace.
  out += fmt::format(",\"installReported\":{}}}", flag(s.install_reported));
  return out;
}

Result<DesktopSettings, std::string> parse_desktop_settings_value(const json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_positional(value);
  return std::unexpected(std::string("invalid type: expected a settings object or array"));
}

Result<DesktopSettings, std::string> parse_desktop_settings_text(std::string_view text) {
  // A parsed object keeps one member per key; duplicates are caught while parsing.
  std::optional<std::string> duplicate;
  // Holds the record keys met so far in the outermost object.
  std::set<std::string, std::less<>> seen;
  const json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event,
                                                 json& parsed) {
    // Depth 1 is a key of the outermost object; keys of objects nested inside it, or inside an
    // outer array, lie deeper and are not counted. Only the first repeated key is kept for the
    // message.
    if (event == json::parse_event_t::key && depth == 1 && !duplicate) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (is_record_key(key) && !seen.insert(key).second) duplicate = key;
    }
    // Returning true keeps the element; false would make the parser drop it.
    return true;
  };
  // The parser skips a byte-order mark; only white space may precede the value.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(std::string("byte-order mark before the value"));
  }
  json value;
  try {
    value = json::parse(text.begin(), text.end(), watch_keys);
  } catch (const json::exception& error) {
    // A number too large for a double is an out-of-range error, not a parse error.
    const std::string message = error.what();
    // Depends on the wording of the library's message. For "{} {}" it holds this phrase, and the
    // caller gets the short text; if the wording changed, the raw message would be returned
    // instead.
    if (message.find("expected end of input") != std::string::npos) {
      return std::unexpected(std::string("trailing characters"));
    }
    return std::unexpected(message);
  }
  // Comes after the parse, so a syntax error is reported ahead of a repeated key, and a repeated
  // key ahead of a missing one.
  if (duplicate) return std::unexpected(fmt::format("duplicate key \"{}\"", *duplicate));
  return parse_desktop_settings_value(value);
}

}  // namespace tovanel
