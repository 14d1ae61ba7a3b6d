/*
 * Checks what a page sent, passes it to the Shell and turns a refusal into a CommandError for the
 * page. No state is kept here: the id that listen_event returns comes from the Shell, and
 * unlisten_event hands it back with a window and event name.
 */
#include "app/shell_commands.hpp"

#include "bridge/bridge_message.hpp"
#include "bridge/command_args.hpp"
#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/result.hpp"

namespace tovanel {
namespace {

// An argument's error, as the argument readers word it.
Result<void, CommandError> check_event_name(std::string_view command, const std::string& event) {
  if (is_valid_event_name(event)) return {};
  return std::unexpected(
      CommandError::plain(invalid_args_text(command, "event", "not an event name")));
}

}  // namespace

Result<std::uint64_t, CommandError> listen_event(AppContext& app, std::string window,
                                                 std::string event,
                                                 std::span<const PageEvent> events) {
  TRY(check_event_name("plugin:event|listen", event));
  // The name is checked first, so a malformed one is reported as a bad argument and not as a
  // missing permission. Both checks precede the registration, so a refused page leaves no handler
  // behind.
  if (auto allowed = check_listen_permission(window, event, events); !allowed) {
    return plain_failure_of(allowed);
  }
  auto id = app.shell.listen_event(window, event);
  if (!id) return plain_failure_of(id);
  return *id;
}

// Neither name nor permission is checked here; the Shell's answer alone decides.
Result<void, CommandError> unlisten_event(AppContext& app, std::string window, std::string event,
                                          std::uint32_t id) {
  auto done = app.shell.unlisten_event(window, event, id);
  if (!done) return plain_failure_of(done);
  return {};
}

Result<void, CommandError> emit_page_event(AppContext& app, std::string event,
                                           nlohmann::json payload) {
  TRY(check_event_name("plugin:event|emit", event));
  // The payload travels as JSON text, so a null one goes out as "null".
  app.shell.emit_event(event, payload.dump());
  return {};
}

std::string app_version(AppContext& app) {
  return app.shell.app_version();
}

// The unnamed flag is `multiple`; it is ignored, and one folder at most comes back.
Result<std::optional<std::string>, CommandError> choose_folder(AppContext& app, std::string window,
                                                               bool directory, std::optional<bool>,
                                                               std::optional<std::string> title) {
  if (!directory) {
    return std::unexpected(CommandError::plain(
        invalid_args_text("plugin:dialog|open", "directory", "only folders can be chosen")));
  }
  FileDialogRequest request;
  request.title = title.value_or("");
  request.owner = std::move(window);
  auto chosen = app.shell.pick_folder(request);
  // The page gets the folder's path text: JSON cannot carry its bytes when
  // they are not UTF-8.
  if (chosen) *chosen = local_path_text(*chosen);
  // A cancelled chooser is a success holding no folder, not an error.
  return chosen;
}

}  // namespace tovanel
