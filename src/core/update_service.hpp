#pragma once
// The program's self-update, as the update commands reach it: one check of the
// update channel, then the download and install of the release it found.
#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/command_error.hpp"
#include "common/result.hpp"

namespace tovanel {

// Implemented by Updater (update/updater), PackageManagedUpdates
// (update/package_managed_updates) and NoUpdates below; tests script their own.
class UpdateService {
 public:
  virtual ~UpdateService() = default;
  // The update record ({rid, version, currentVersion, date, body, rawJson}),
  // or null when the running version is current.
  virtual Result<nlohmann::json, CommandError> check() = 0;
  // Installs the release a check answered with `rid`; `progress` receives each
  // progress message as JSON text ("Started", "Progress", "Finished").
  virtual Result<void, CommandError> download_and_install(
      std::uint32_t rid, const std::function<void(std::string_view message)>& progress) = 0;
};

// Where the program has no update channel (tests): never an update.
class NoUpdates final : public UpdateService {
 public:
  Result<nlohmann::json, CommandError> check() override { return nullptr; }
  Result<void, CommandError> download_and_install(
      std::uint32_t, const std::function<void(std::string_view)>&) override {
    return std::unexpected(
        CommandError("UPDATE_DOWNLOAD_FAILED").with_param("error", "no update was found"));
  }
};

}  // namespace tovanel
