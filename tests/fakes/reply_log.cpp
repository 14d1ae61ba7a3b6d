/*
 * Turns each resolve or reject into an entry of one shared log and lets a test block until enough
 * entries are there. The log's state is held by shared pointer, both by the log and by each
 * responder it hands out, so a reply that comes after the log is gone still has somewhere to land.
 */
#include "fakes/reply_log.hpp"

#include <gtest/gtest.h>

#include "bridge/dispatcher.hpp"

namespace tovanel::testing {

class ReplyLog::Recorder final : public Responder {
 public:
  Recorder(std::shared_ptr<State> state, std::string tag)
      : state_(std::move(state)), tag_(std::move(tag)) {}

  void resolve(std::string json) override { add(true, std::move(json)); }
  void reject(std::string text) override { add(false, std::move(text)); }

 private:
  void add(bool resolved, std::string text) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->replies.push_back(Reply{tag_, resolved, std::move(text), std::this_thread::get_id()});
    }
    // Notifies after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    state_->changed.notify_all();
  }

  std::shared_ptr<State> state_;
  std::string tag_;
};

ResponderPtr ReplyLog::responder(std::string tag) {
  return std::make_shared<Recorder>(state_, std::move(tag));
}

std::vector<ReplyLog::Reply> ReplyLog::replies() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->replies;
}

std::vector<ReplyLog::Reply> ReplyLog::wait_for(std::size_t count,
                                                std::chrono::milliseconds guard) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The predicate covers replies that came before the wait and spurious wakeups. When the guard
  // runs out, the caller gets the shorter list and must check its size.
  state_->changed.wait_for(lock, guard, [&] { return state_->replies.size() >= count; });
  return state_->replies;
}

ReplyLog::Reply call_once(Dispatcher& dispatcher, CommandCall call) {
  ReplyLog log;
  dispatcher.handle(std::move(call), log.responder());
  // Returns at the first reply, so a second one counts only if it is in the log by the time of
  // this copy.
  const auto replies = log.wait_for(1);
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? ReplyLog::Reply{} : replies.front();
}

}  // namespace tovanel::testing
