#pragma once
// One command message from a page and the way its single reply goes back.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovanel {

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // camelCase members
  std::string window_label;                        // the calling window
  // JSON Pointers into `args` of members the page gave twice; `args` keeps
  // only one of each, so strict record readers look here.
  std::vector<std::string> doubled_keys{};
};

// The reply channel of one call. Implementations carry the reply to the page;
// the dispatcher wraps them in an OnceResponder (bridge/once_responder.hpp),
// which makes exactly one of resolve or reject take effect.
class Responder {
 public:
  virtual ~Responder() = default;
  // `json` is the result as JSON text.
  virtual void resolve(std::string json) = 0;
  // `text` is the rejection: a CommandError's JSON text or a plain message.
  // The page receives it as a JSON string.
  virtual void reject(std::string text) = 0;
};

using ResponderPtr = std::shared_ptr<Responder>;

}  // namespace tovanel

namespace tovanel {

// Whatever takes a page's command message: the dispatcher, or a test double.
// Called on the shell's main loop; it must not run command bodies there.
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  virtual void handle(CommandCall call, ResponderPtr responder) = 0;
};

}  // namespace tovanel
