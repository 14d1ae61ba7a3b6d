#include "bridge/command_entry.hpp"

namespace tovanel {

std::string JoinFailure::text(const JoinError& error) const {
  if (code.empty()) return error.description;
  return command_error_to_json(CommandError(code).with_param("error", error.description));
}

CommandEntry in_task_command(std::string_view name, WindowSet windows, TaskBody body) {
  CommandEntry entry{name,
                     CommandKind::Async,
                     windows,
                     {},
                     Callers::Pages,
                     [](const CommandCall&) -> std::expected<void, std::string> { return {}; },
                     {}};
  if (body) {
    entry.serve = [body = std::move(body)](AppContext& app, const CommandCall& call,
                                           const ResponderPtr& responder) {
      app.pool.submit([body, &app, call, responder] { body(app, call, responder); })
          .on_complete([responder](std::expected<std::monostate, JoinError> outcome) {
            // Ignored when the body has replied already.
            if (!outcome) responder->reject(outcome.error().description);
          });
    };
  }
  return entry;
}

}  // namespace tovanel
