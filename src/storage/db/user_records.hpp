#pragma once
// Per-user settings, the installation's device id, a user's device type, and the
// move of the guest's rows to an account. Each call opens its own connection.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "model/desktop_settings.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

inline constexpr std::string_view kLocalDeviceIdKey = "local_device_id";
inline constexpr std::string_view kGuestUserId = "guest-local";

// Why a user's settings could not be read: the database failed (open, query, a
// damaged page), or the row's value is not a settings record.
struct SettingsReadError {
  enum class Kind { Database, Record };
  Kind kind;
  std::string message;
};

// None when the user has no settings row.
Result<std::optional<DesktopSettings>, SettingsReadError> fetch_desktop_settings(
    Database& database, const AppDataDirs& dirs, std::string_view user_id);

// Replaces the user's whole row.
Result<void, std::string> save_desktop_settings(Database& database, const AppDataDirs& dirs,
                                                std::string_view user_id,
                                                const DesktopSettings& settings);

// The stored id, exactly as stored; a new one when none is stored or it is blank.
Result<std::string, std::string> get_or_create_local_device_id(
    Database& database, const std::filesystem::path& db_folder);

// 0 to 255, or none on any failure, a missing row, NULL or an out-of-range value.
std::optional<std::uint8_t> fetch_member_device_type(Database& database, const AppDataDirs& dirs,
                                                     std::string_view user_id);

// Creates the member row (empty name and e-mail) or changes only its device type.
Result<void, std::string> save_member_device_type(Database& database, const AppDataDirs& dirs,
                                                  std::string_view user_id,
                                                  std::uint8_t device_type);

// Every row of `from` becomes `to`'s, in one transaction; rows that would collide
// with one `to` already has stay with `from`.
Result<void, std::string> migrate_guest_data(Database& database, const AppDataDirs& dirs,
                                             std::string_view from, std::string_view to);

}  // namespace tovanel
