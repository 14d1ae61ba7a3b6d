// The native end of the command bridge: each command a page posts becomes one
// call with one reply, and events go to the pages that listen to them.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "common/result.hpp"
#include "shell/command_reply_responder.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "shell/uri_schemes.hpp"

namespace tovanel {

namespace {

// The body of a posted command, or nothing when the request carries none. The
// body is in memory already: WebKit hands it over whole.
std::optional<std::string> posted_body(WebKitURISchemeRequest* request) {
  // WebKit passes ownership of the stream to the caller, so the pointer releases it on each return
  // path.
  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (!body) return std::nullopt;
  std::string text;
  char chunk[16384];
  for (;;) {
    // Zero marks the end and a negative count an error, which discards what was read so far. If
    // reads fill the buffer, a 20000-byte body arrives as 16384 and 3616 bytes, then 0. An empty
    // stream gives an empty string, which is not the same as no body.
    const gssize read = g_input_stream_read(body.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (read < 0) return std::nullopt;
    if (read == 0) return text;
    text.append(chunk, static_cast<std::size_t>(read));
  }
}

}  // namespace

void GtkShell::Impl::receive_command(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    respond(request, 405, "commands are posted", "text/plain");
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* window = nullptr;
  for (auto& [label, candidate] : windows) {
    // The sender is recognised by its view, not by anything in the message. The null test matters
    // because a window at rest has a null view, which a request without a view would otherwise
    // match.
    if (view && candidate->view == view) window = candidate.get();
  }
  if (!window) {
    respond(request, 403, "commands come only from the program's windows", "text/plain");
    return;
  }
  // From here on failures go back as command rejections through the responder, not as HTTP
  // statuses as above.
  auto responder = std::make_shared<CommandReplyResponder>(request, alive);
  const auto message = posted_body(request);
  if (!message) {
    responder->reject("malformed command message");
    return;
  }
  dispatch(*window, *message, responder);
}

void GtkShell::Impl::dispatch(Window& window, std::string_view message, ResponderPtr responder) {
  // Only the program's own pages reach native code.
  const char* page = webkit_web_view_get_uri(window.view);
  if (!page || !std::string_view(page).starts_with(kAppOrigin)) {
    responder->reject("command messages are accepted only from the program's own pages");
    return;
  }
  // The label handed over is that of the window found natively, not one the page supplied.
  auto call = decode_bridge_message(message, window.label);
  if (!call) {
    responder->reject(call.error());
    return;
  }
  // GtkShell::run sets this handler and clears it once the main loop has ended; a command arriving
  // outside that span is answered as not found.
  if (!commands) {
    responder->reject(command_not_found(call->name));
    return;
  }
  commands->handle(std::move(*call), responder);
}

// A null `only` addresses each window that listens. The script is built once, before the loop, so
// a payload that cannot be turned into a script reaches no window at all.
void GtkShell::Impl::emit(std::string_view event, const std::string& payload, Window* only) {
  auto script = event_dispatch_script(event, payload);
  if (!script) {
    std::fprintf(stderr, "event %.*s not sent: %s\n", static_cast<int>(event.size()), event.data(),
                 script.error().c_str());
    return;
  }
  for (auto& [label, window] : windows) {
    if (only && window.get() != only) continue;
    // The main window has no view while at rest. An event sent then is skipped for it, not kept
    // for the next view.
    if (!window->view || !window->listeners.listens(event)) continue;
    webkit_web_view_evaluate_javascript(window->view, script->c_str(),
                                        static_cast<gssize>(script->size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void GtkShell::emit_event(std::string_view event, std::string json_payload) {
  // The task holds its own event name and payload, since the caller's string_view may be gone when
  // it runs. The shared `alive` flag outlives the shell and is tested before the raw `impl`
  // pointer is touched.
  post_to_main([impl = impl_.get(), alive = impl_->alive, event = std::string(event),
                payload = std::move(json_payload)] {
    if (alive->load()) impl->emit(event, payload, nullptr);
  });
}

Result<std::uint64_t, std::string> GtkShell::listen_event(std::string_view label,
                                                          std::string_view event) {
  return impl_->main.run([&]() -> Result<std::uint64_t, std::string> {
    Window* window = impl_->find(label);
    if (!window) return std::unexpected("window not found: " + std::string(label));
    // The id is what unlisten_event takes later. It does not outlast the view: rest_view clears
    // the window's listeners.
    return window->listeners.listen(std::string(event));
  });
}

Result<void, std::string> GtkShell::unlisten_event(std::string_view label, std::string_view event,
                                                   std::uint64_t id) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    window.listeners.unlisten(event, id);
    return {};
  });
}

}  // namespace tovanel
