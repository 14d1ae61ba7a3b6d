#pragma once
// Makes any responder answer exactly once: the first resolve or reject is passed
// on, every later one is dropped, and a call dropped without a reply is
// rejected, so the page's promise always settles. Safe to call from several
// threads. This is the one place that guards a reply: the responders it wraps
// only carry what they are given.
#include <atomic>
#include <string_view>

#include "bridge/command_call.hpp"

namespace tovanel {

class OnceResponder final : public Responder {
 public:
  static constexpr std::string_view kDropped = "command ended without a reply";

  explicit OnceResponder(ResponderPtr inner) : inner_(std::move(inner)) {}
  ~OnceResponder() override {
    if (claim()) inner_->reject(std::string(kDropped));
  }
  OnceResponder(const OnceResponder&) = delete;
  OnceResponder& operator=(const OnceResponder&) = delete;

  void resolve(std::string json) override {
    if (claim()) inner_->resolve(std::move(json));
  }
  void reject(std::string text) override {
    if (claim()) inner_->reject(std::move(text));
  }
  bool replied() const { return replied_.load(); }

 private:
  bool claim() { return !replied_.exchange(true); }

  ResponderPtr inner_;
  std::atomic<bool> replied_{false};
};

inline std::shared_ptr<OnceResponder> answer_once(ResponderPtr inner) {
  return std::make_shared<OnceResponder>(std::move(inner));
}

}  // namespace tovanel
