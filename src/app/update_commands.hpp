#pragma once
// The updater's settings and the bodies of its two commands,
// "plugin:updater|check" and "plugin:updater|download_and_install".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/application_context.hpp"
#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "update/updater.hpp"

namespace tovanel {

// The updater's settings from the context, for the program at `executable`.
Result<UpdaterConfig, std::string> updater_config(const ApplicationContext& context,
                                                  const std::filesystem::path& executable);

// The update record, or null when the running version is current.
Result<nlohmann::json, CommandError> check_for_update(AppContext& app);

// Installs the release a check answered with `rid`; each progress message goes
// to the page's channel `channel` in `window`.
Result<void, CommandError> download_and_install_update(AppContext& app, std::uint32_t rid,
                                                       std::uint32_t channel, std::string window);

}  // namespace tovanel
