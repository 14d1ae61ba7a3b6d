// The pages' end of the command bridge: each message a page posts becomes one
// call with one reply, and events go to the pages that listen to them.
#include <cstdio>
#include <memory>
#include <string>

#include "shell/gtk_shell_impl.hpp"
#include "shell/script_reply.hpp"

namespace tovanel {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "malformed command message");
    return TRUE;
  }
  // With its length: a NUL inside must not cut the message short.
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  shell_of(window->view)
      .dispatch(*window, std::string_view(text ? text : "", size), jsc_value_get_context(value),
                reply);
  return TRUE;
}

void GtkShell::Impl::dispatch(Window& window, std::string_view message, JSCContext* message_context,
                              WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<ScriptReplyResponder>(reply, message_context, alive);
  // Only the program's own pages reach native code.
  const char* page = webkit_web_view_get_uri(window.view);
  if (!page || !std::string_view(page).starts_with(kAppOrigin)) {
    responder->reject("command messages are accepted only from the program's own pages");
    return;
  }
  auto call = decode_bridge_message(message, window.label);
  if (!call) {
    responder->reject(call.error());
    return;
  }
  if (!commands) {
    responder->reject("Command " + call->name + " not found");
    return;
  }
  commands->handle(std::move(*call), responder);
}

void GtkShell::Impl::emit(std::string_view event, const std::string& payload, Window* only) {
  auto script = event_dispatch_script(event, payload);
  if (!script) {
    std::fprintf(stderr, "event %.*s not sent: %s\n", static_cast<int>(event.size()), event.data(),
                 script.error().c_str());
    return;
  }
  for (auto& [label, window] : windows) {
    if (only && window.get() != only) continue;
    if (!window->view || !window->listeners.listens(event)) continue;
    webkit_web_view_evaluate_javascript(window->view, script->c_str(),
                                        static_cast<gssize>(script->size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void GtkShell::emit_event(std::string_view event, std::string json_payload) {
  post_to_main([impl = impl_.get(), alive = impl_->alive, event = std::string(event),
                payload = std::move(json_payload)] {
    if (alive->load()) impl->emit(event, payload, nullptr);
  });
}

std::expected<std::uint64_t, std::string> GtkShell::listen_event(std::string_view label,
                                                                 std::string_view event) {
  return impl_->main.run([&]() -> std::expected<std::uint64_t, std::string> {
    Window* window = impl_->find(label);
    if (!window) return std::unexpected("window not found: " + std::string(label));
    return window->listeners.listen(std::string(event));
  });
}

std::expected<void, std::string> GtkShell::unlisten_event(std::string_view label,
                                                          std::string_view event,
                                                          std::uint64_t id) {
  return impl_->with_window(label, [&](Window& window) -> std::expected<void, std::string> {
    window.listeners.unlisten(event, id);
    return {};
  });
}

}  // namespace tovanel
