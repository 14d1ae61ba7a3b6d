// The shell's own operations the pages call ("plugin:family|operation").
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/external_url.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace tovanel {

// Answers one page call by its exact name and returns true once it has claimed the call, even when
// it rejects the arguments or will answer later. False means the responder was left untouched, so
// the caller still has to answer. What goes to resolve is JSON text, hence "null" as a string and
// the dump() calls.
bool GtkShell::Impl::shell_operation(Window& window, const CommandCall& call,
                                     const ResponderPtr& responder) {
  const auto text_arg = [&](const char* key) -> std::optional<std::string> {
    const auto found = call.args.find(key);
    // A missing key and a value that is not a string look the same to the callers: both give
    // nullopt.
    if (found == call.args.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto& name = call.name;
  if (name == "plugin:event|listen") {
    const auto event = text_arg("event");
    if (!event || !is_valid_event_name(*event)) {
      responder->reject("invalid args `event` for command `listen`");
      return true;
    }
    // The number listen returns goes back as JSON text; unlisten takes such a number as "eventId".
    responder->resolve(std::to_string(window.listeners.listen(*event)));
    return true;
  }
  if (name == "plugin:event|unlisten") {
    const auto event = text_arg("event");
    const auto id = call.args.find("eventId");
    // Only a non-negative whole number passes: 3 does, while -3, 3.5 and "3" are rejected before
    // the get below.
    if (!event || id == call.args.end() || !id->is_number_unsigned()) {
      responder->reject("invalid args for command `unlisten`");
      return true;
    }
    window.listeners.unlisten(*event, id->get<std::uint64_t>());
    responder->resolve("null");
    return true;
  }
  if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    const auto event = text_arg("event");
    if (!event || !is_valid_event_name(*event)) {
      responder->reject("invalid args `event` for command `emit`");
      return true;
    }
    const auto payload = call.args.find("payload");
    // The payload is passed on as JSON text, so the string hi becomes "hi" with its quotes, and a
    // missing payload becomes null.
    const std::string json = payload == call.args.end() ? "null" : payload->dump();
    Window* target = nullptr;
    if (name == "plugin:event|emit_to") {
      const auto label = text_arg("target");
      target = label ? find(*label) : nullptr;
      // An unknown or missing label still resolves, with nothing emitted. Going on with a null
      // target would make the same call as a plain emit.
      if (!target) {
        responder->resolve("null");
        return true;
      }
    }
    emit(*event, json, target);
    responder->resolve("null");
    return true;
  }
  if (name == "plugin:app|version") {
    // Going through json adds the quotes and escapes: 1.2.0 is sent as "1.2.0".
    responder->resolve(nlohmann::json(context.version_text).dump());
    return true;
  }
  if (name == "plugin:app|name") {
    responder->resolve(nlohmann::json(context.product_name).dump());
    return true;
  }
  if (name == "plugin:app|identifier") {
    responder->resolve(nlohmann::json(context.identifier).dump());
    return true;
  }
  if (name == "plugin:window|close") {
    // As the title bar does: a page that holds its closing decides for itself.
    responder->resolve("null");
    if (window.listeners.listens(kCloseRequested)) {
      emit(kCloseRequested, "null", &window);
      return true;
    }
    GtkWidget* widget = GTK_WIDGET(window.window);
    // The task runs later, when the window may be gone, so it holds its own copy of the label and
    // looks it up before touching the widget.
    post_to_main([this, widget, label = window.label] {
      if (find(label)) gtk_widget_destroy(widget);
    });
    return true;
  }
  // Unlike close, this never asks the page, so a page that held its closing can end its window
  // here without being asked again.
  if (name == "plugin:window|destroy") {
    responder->resolve("null");
    GtkWidget* widget = GTK_WIDGET(window.window);
    post_to_main([this, widget, label = window.label] {
      if (find(label)) gtk_widget_destroy(widget);
    });
    return true;
  }
  if (name == "plugin:dialog|open") {
    const auto directory = call.args.find("directory");
    if (directory == call.args.end() || !directory->is_boolean() || !directory->get<bool>()) {
      return false;  // only the folder chooser is part of this program
    }
    const std::string title = text_arg("title").value_or("");
    // The responder is captured by value because the answer comes after this function has
    // returned; no folder chosen resolves to null.
    post_to_main([this, responder, title] {
      const auto chosen = choose_file(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, folder_request(title));
      responder->resolve(chosen ? nlohmann::json(*chosen).dump() : "null");
    });
    return true;
  }
  if (name == "plugin:opener|open_url") {
    const auto url = text_arg("url");
    if (!url || !is_allowed_external_url(*url)) {
      responder->reject("Not allowed to open url " + url.value_or(""));
      return true;
    }
    // True is returned below whatever the outcome; the callback settles the call.
    open_url(*url, [responder](std::expected<void, std::string> opened) {
      if (opened) {
        responder->resolve("null");
      } else {
        responder->reject(opened.error());
      }
    });
    return true;
  }
  if (name == "plugin:process|restart") {
    responder->resolve("null");
    // Posted after the answer, so the page's call is resolved before the restart begins.
    post_to_main([this] { owner.restart(); });
    return true;
  }
  return false;
}

}  // namespace tovanel
