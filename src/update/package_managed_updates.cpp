/*
 * Answers both update calls with constants: the check succeeds with a fixed object, the install
 * fails without using its handle or progress callback.
 */
#include "update/package_managed_updates.hpp"

namespace tovanel {

Result<nlohmann::json, CommandError> PackageManagedUpdates::check() {
  return nlohmann::json{{"packageManaged", true}};
}

Result<void, CommandError> PackageManagedUpdates::download_and_install(
    std::uint32_t, const std::function<void(std::string_view)>&) {
  return std::unexpected(
      CommandError("UPDATE_DOWNLOAD_FAILED").with_param("error", kPackageManagerUpdates));
}

}  // namespace tovanel
