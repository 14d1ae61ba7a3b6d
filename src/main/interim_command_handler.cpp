/*
 * Answers two page commands by name and rejects the others. Argument errors and unknown names are
 * answered at once, while the real work goes to the pool and replies through the shared responder
 * when done.
 */
#include "main/interim_command_handler.hpp"

#include "common/command_error.hpp"
#include "main/external_url.hpp"

namespace tovanel {

void InterimCommandHandler::handle(CommandCall call, ResponderPtr responder) {
  if (call.name == "notify_main_ready") {
    // The local reference and the copied gate let the task run without touching this handler.
    AppContext& app = app_;
    const MainWindowGate gate = gate_;
    (void)app_.pool.submit([&app, gate, responder] {
      notify_main_ready(app, gate);
      responder->resolve("null");
    });
    return;
  }
  if (call.name == "open_external_url") {
    const auto url = call.args.find("url");
    if (url == call.args.end() || !url->is_string()) {
      responder->reject("invalid args `url` for command `open_external_url`: expected a string");
      return;
    }
    // The task needs its own copy, since `call` ends with this function.
    std::string target = url->get<std::string>();
    AppContext& app = app_;
    (void)app_.pool.submit([&app, target = std::move(target), responder] {
      // Only web, mail and telephone addresses reach the desktop opener.
      auto opened =
          is_allowed_external_url(target)
              ? app.opener.open(target)
              : std::expected<void, std::string>(std::unexpected("URL scheme not allowed"));
      if (opened) {
        responder->resolve("null");
      } else {
        // A refused scheme and a failed opener both arrive here, told apart only by the error
        // text.
        responder->reject(command_error_to_json(
            CommandError("EXTERNAL_OPEN_FAILED").with_param("error", opened.error())));
      }
    });
    return;
  }
  responder->reject("Command " + call.name + " not found");
}

}  // namespace tovanel
