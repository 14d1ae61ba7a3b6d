#include "bridge/dispatcher.hpp"

#include <exception>

#include "bridge/once_responder.hpp"
#include "bridge/window_permissions.hpp"

namespace tovanel {

namespace {

// A body that throws must not take the command thread down with it; the call
// is answered with what went wrong (state locks it held stay failed).
void serve_guarded(const CommandEntry& entry, AppContext& app, const CommandCall& call,
                   const ResponderPtr& responder) {
  try {
    entry.serve(app, call, responder);
  } catch (...) {
    responder->reject(detail::describe_exception(std::current_exception()));
  }
}

}  // namespace

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Dispatcher::Dispatcher(AppContext& app, std::vector<CommandEntry> table)
    : app_(app), table_(std::move(table)), network_lane_(app.pool) {}

void Dispatcher::handle(CommandCall call, ResponderPtr responder) {
  std::string name = call.name;
  if (!dispatch_command(std::move(call), responder)) {
    responder->reject(command_not_found(name));
  }
}

bool Dispatcher::dispatch_command(CommandCall call, ResponderPtr responder) {
  const CommandEntry* entry = find(call.name);
  if (!entry) return false;
  ResponderPtr once = answer_once(std::move(responder));
  if (auto allowed = check_window_permission(call.window_label, call.name, entry->windows);
      !allowed) {
    once->reject(std::move(allowed.error()));
    return true;
  }
  auto job = [this, entry, call = std::move(call), once = std::move(once)] {
    serve_guarded(*entry, app_, call, once);
  };
  switch (entry->kind) {
    case CommandKind::Sync:
      command_thread_.post(std::move(job));
      break;
    case CommandKind::Network:
      network_lane_.post(std::move(job));
      break;
    case CommandKind::Async:
    case CommandKind::Immediate:
      job();
      break;
  }
  return true;
}

const CommandEntry* Dispatcher::find(std::string_view name) const {
  // Whole names only, byte for byte: no trimming, no case folding.
  for (const auto& entry : table_) {
    if (entry.name == name) return entry.serve ? &entry : nullptr;
  }
  return nullptr;
}

}  // namespace tovanel
