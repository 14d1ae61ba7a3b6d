#pragma once
// The shell's updater operations, "plugin:updater|check" and
// "plugin:updater|download_and_install": served on the worker pool, every
// other call handed on.
#include <expected>
#include <filesystem>
#include <string>

#include "app/application_context.hpp"
#include "bridge/command_call.hpp"
#include "common/worker_pool.hpp"
#include "core/shell.hpp"
#include "core/update_service.hpp"
#include "update/updater.hpp"

namespace tovanel {

inline constexpr std::string_view kUpdaterCheck = "plugin:updater|check";
inline constexpr std::string_view kUpdaterDownloadAndInstall =
    "plugin:updater|download_and_install";

// The updater's settings from the context, for the program at `executable`.
std::expected<UpdaterConfig, std::string> updater_config(const ApplicationContext& context,
                                                         const std::filesystem::path& executable);

class UpdateCommands final : public CommandHandler {
 public:
  UpdateCommands(CommandHandler& next, UpdateService& updater, WorkerPool& pool, Shell& shell)
      : next_(next), updater_(updater), pool_(pool), shell_(shell) {}

  void handle(CommandCall call, ResponderPtr responder) override;

 private:
  CommandHandler& next_;
  UpdateService& updater_;
  WorkerPool& pool_;
  Shell& shell_;
};

}  // namespace tovanel
