/*
 * Wraps a command's result or refusal in a bridge envelope and posts it to the main loop, where it
 * answers the page's held request.
 */
#include "shell/command_reply_responder.hpp"

#include "bridge/bridge_message.hpp"
#include "shell/main_thread.hpp"
#include "shell/uri_schemes.hpp"

namespace tovanel {

CommandReplyResponder::CommandReplyResponder(WebKitURISchemeRequest* request,
                                             std::shared_ptr<std::atomic<bool>> alive)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), alive_(std::move(alive)) {}

void CommandReplyResponder::resolve(std::string json) {
  send(bridge_reply_resolved(json));
}

void CommandReplyResponder::reject(std::string text) {
  send(bridge_reply_rejected(text));
}

void CommandReplyResponder::send(std::string envelope) {
  // The task inherits the constructor's reference and drops it even once the shell is gone, so
  // each responder must send exactly once.
  WebKitURISchemeRequest* request = request_;
  auto alive = alive_;
  post_to_main([request, alive, envelope = std::move(envelope)]() mutable {
    if (alive->load()) respond(request, 200, std::move(envelope), "application/json");
    g_object_unref(request);
  });
}

}  // namespace tovanel
