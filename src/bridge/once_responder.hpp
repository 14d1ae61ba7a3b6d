#pragma once
// Makes any responder answer exactly once: the first resolve or reject is passed
// on, every later one is dropped. Safe to call from several threads.
#include <atomic>

#include "bridge/command_call.hpp"

namespace tovanel {

class OnceResponder final : public Responder {
 public:
  explicit OnceResponder(ResponderPtr inner) : inner_(std::move(inner)) {}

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
