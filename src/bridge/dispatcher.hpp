#pragma once
// Takes each command message from the shell's main loop and serves it off that
// loop: synchronous commands one at a time, in arrival order, on the command
// thread; asynchronous ones on the worker pool; the shell's own operations at
// once. A call from a window the command's row does not name is refused.
#include <vector>

#include "bridge/command_call.hpp"
#include "bridge/command_entry.hpp"
#include "bridge/command_thread.hpp"
#include "core/app_context.hpp"

namespace tovanel {

class Dispatcher final : public CommandHandler {
 public:
  explicit Dispatcher(AppContext& app, std::vector<CommandEntry> table);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Serves the call, or rejects it with "Command <name> not found".
  void handle(CommandCall call, ResponderPtr responder) override;

  // False, with the responder untouched, for a name that is not served; true
  // once the call has been handed on or refused. The reply comes exactly once.
  bool dispatch_command(CommandCall call, ResponderPtr responder);

 private:
  const CommandEntry* find(std::string_view name) const;

  AppContext& app_;
  std::vector<CommandEntry> table_;
  CommandThread command_thread_;  // last: it ends before the table goes
};

}  // namespace tovanel
