#pragma once
// Carries one command's reply back to the page that posted the command.
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>

#include "bridge/command_call.hpp"

namespace tovanel {

// The page posts each command to its own origin's command address; the reply
// is that request's answer. Replies may come from any thread; the request is
// answered on the main loop, and held until then. Once `alive` is false the
// request is only released. It answers each call it is given: the dispatcher's
// OnceResponder lets only the first through and settles a dropped call, and the
// shell's own refusals before dispatch answer once.
class CommandReplyResponder final : public Responder {
 public:
  CommandReplyResponder(WebKitURISchemeRequest* request, std::shared_ptr<std::atomic<bool>> alive);
  ~CommandReplyResponder() override = default;
  CommandReplyResponder(const CommandReplyResponder&) = delete;
  CommandReplyResponder& operator=(const CommandReplyResponder&) = delete;

  void resolve(std::string json) override;
  void reject(std::string text) override;

 private:
  void send(std::string envelope);

  WebKitURISchemeRequest* request_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace tovanel
