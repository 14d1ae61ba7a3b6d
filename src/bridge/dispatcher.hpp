#pragma once
// Takes each command message from the shell's main loop and serves it off that
// loop: synchronous commands one at a time, in arrival order, on the command
// thread; those that wait on the network one at a time on a queue of their
// own on the pool; asynchronous ones on the worker pool; the shell's own
// operations at once. A call from a window the command's row does not name is refused.
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_call.hpp"
#include "bridge/command_entry.hpp"
#include "bridge/command_thread.hpp"
#include "common/pool_strand.hpp"
#include "core/app_context.hpp"

namespace tovanel {

// The rejection of a call whose name no command answers to.
std::string command_not_found(std::string_view name);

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
  PoolStrand network_lane_;       // ends before the table goes
  CommandThread command_thread_;  // last: it ends before the table goes
};

}  // namespace tovanel
