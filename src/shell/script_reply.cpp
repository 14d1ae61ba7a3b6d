/*
 * Settles one script message with a single envelope, whichever of resolve, reject or the
 * destructor comes first. Each passes its envelope to send, which posts the answer to the main
 * loop together with the release of the two references taken in the constructor.
 */
#include "shell/script_reply.hpp"

#include "bridge/bridge_message.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"

namespace tovanel {

ScriptReplyResponder::ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context,
                                           std::shared_ptr<std::atomic<bool>> alive)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))),
      alive_(std::move(alive)) {}

ScriptReplyResponder::~ScriptReplyResponder() {
  send(bridge_reply_rejected("command ended without a reply"));
}

void ScriptReplyResponder::resolve(std::string json) {
  send(bridge_reply_resolved(json));
}

void ScriptReplyResponder::reject(std::string text) {
  send(bridge_reply_rejected(text));
}

void ScriptReplyResponder::send(std::string envelope) {
  // The atomic exchange lets one caller through, so the destructor's rejection is dropped after a
  // real reply.
  if (answered_.exchange(true)) return;
  // Locals are captured instead of `this`, because the destructor also calls send and the task may
  // run after the object is gone.
  WebKitScriptMessageReply* reply = reply_;
  JSCContext* context = context_;
  auto alive = alive_;
  post_to_main([reply, context, alive, envelope = std::move(envelope)] {
    if (alive->load()) {
      GObjectPtr<JSCValue> value(jsc_value_new_string(context, envelope.c_str()));
      webkit_script_message_reply_return_value(reply, value.get());
    }
    // Released even when the shell is gone, and once only, since a single task is ever posted.
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

}  // namespace tovanel
