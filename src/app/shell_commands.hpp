#pragma once
// The bodies of the shell's own operations the pages call
// ("plugin:family|operation"): events, the folder chooser and the version.
// Each goes through the handle's Shell.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/window_permissions.hpp"
#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"

namespace tovanel {

// The id the page registers its handler under; refuses a name that is not an
// event name, and an event that `events` does not let `window` hear.
Result<std::uint64_t, CommandError> listen_event(AppContext& app, std::string window,
                                                 std::string event,
                                                 std::span<const PageEvent> events);
Result<void, CommandError> unlisten_event(AppContext& app, std::string window, std::string event,
                                          std::uint32_t id);
// To every window whose page listens; the payload as given, null when absent.
Result<void, CommandError> emit_page_event(AppContext& app, std::string event,
                                           nlohmann::json payload);

std::string app_version(AppContext& app);

// The folder the user picks in the chooser over `window`; none when cancelled.
// Only folders are offered: `directory` must be true.
Result<std::optional<std::string>, CommandError> choose_folder(AppContext& app, std::string window,
                                                               bool directory,
                                                               std::optional<bool> multiple,
                                                               std::optional<std::string> title);

}  // namespace tovanel
