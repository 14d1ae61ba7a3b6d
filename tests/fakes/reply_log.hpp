#pragma once
// Responders for tests: every reply they get, from any thread, lands in one
// log in arrival order, so the order across calls can be checked too. They
// record every reply, a second one included, so tests can see double replies.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/command_call.hpp"

namespace tovanel {
class Dispatcher;
}

namespace tovanel::testing {

class ReplyLog {
 public:
  struct Reply {
    std::string tag;  // the responder's tag
    bool resolved = false;
    std::string text;  // the JSON of a resolve, the text of a reject
    std::thread::id thread;
  };

  ReplyLog() : state_(std::make_shared<State>()) {}

  ResponderPtr responder(std::string tag = {});

  std::vector<Reply> replies() const;
  // Waits until `count` replies arrived; the guard, a minute so that a loaded
  // machine never reaches it, keeps a broken test from hanging.
  std::vector<Reply> wait_for(std::size_t count = 1,
                              std::chrono::milliseconds guard = std::chrono::seconds(60)) const;

 private:
  struct State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Reply> replies;
  };
  class Recorder;

  std::shared_ptr<State> state_;
};

// Sends `call` through `dispatcher` and returns its one reply (an empty one,
// and a failure, when it does not come or more than one does).
ReplyLog::Reply call_once(Dispatcher& dispatcher, CommandCall call);

}  // namespace tovanel::testing
