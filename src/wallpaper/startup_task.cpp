#include "wallpaper/startup_task.hpp"

#include <optional>
#include <thread>

namespace tovanel {

std::string startup_task_state_text(AutostartEntryState state) {
  int number = 0;
  switch (state) {
    case AutostartEntryState::absent:
      number = 0;
      break;
    case AutostartEntryState::disabled_by_user:
      number = 1;
      break;
    case AutostartEntryState::enabled:
      number = 2;
      break;
  }
  return "StartupTaskState(" + std::to_string(number) + ")";
}

std::expected<void, std::string> enable_startup_task(AutostartEntry& entry, std::ostream& errors) {
  const auto state = entry.state();
  if (!state) return std::unexpected(std::string("failed to read StartupTask state"));
  switch (*state) {
    case AutostartEntryState::enabled:
      return {};
    case AutostartEntryState::disabled_by_user:
      errors << "StartupTask left disabled by user/policy (state: "
             << startup_task_state_text(*state) << ")\n";
      return {};
    case AutostartEntryState::absent:
      break;
  }
  if (!entry.enable()) return std::unexpected(std::string("failed to enable StartupTask"));
  const auto after = entry.state();
  if (!after) return std::unexpected(std::string("failed to enable StartupTask"));
  if (*after != AutostartEntryState::enabled) {
    return std::unexpected(
        "StartupTask not enabled after request (state: " + startup_task_state_text(*after) + ")");
  }
  return {};
}

std::expected<void, std::string> run_startup_task_worker(AutostartEntry& entry,
                                                         std::ostream& errors) {
  std::optional<std::expected<void, std::string>> outcome;
  std::thread worker([&] {
    try {
      outcome = enable_startup_task(entry, errors);
    } catch (...) {
      outcome.reset();
    }
  });
  worker.join();
  if (!outcome) return std::unexpected(std::string("startup task worker thread panicked"));
  return std::move(*outcome);
}

}  // namespace tovanel
