#pragma once
// Carries one command's reply back to the page that sent the message.
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>

#include "bridge/command_call.hpp"

namespace tovanel {

// Replies may come from any thread; the page is answered on the main loop,
// with a value made in the context the message came in: WebKit releases that
// context when it is done with it, so the reply holds a reference until it has
// been sent. Once `alive` is false the reply is only released.
class ScriptReplyResponder final : public Responder {
 public:
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context,
                       std::shared_ptr<std::atomic<bool>> alive);
  // A dropped call still settles the page's promise.
  ~ScriptReplyResponder() override;
  ScriptReplyResponder(const ScriptReplyResponder&) = delete;
  ScriptReplyResponder& operator=(const ScriptReplyResponder&) = delete;

  void resolve(std::string json) override;
  void reject(std::string text) override;

 private:
  void send(std::string envelope);

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::atomic<bool> answered_ = false;
};

}  // namespace tovanel
