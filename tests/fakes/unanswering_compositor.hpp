#pragma once
// A Wayland compositor's socket that takes every connection and then either
// never answers on it, as a compositor that hangs, or hangs up at once, as
// one that goes.
#include <filesystem>
#include <thread>
#include <vector>

#include "common/unique_fd.hpp"

namespace tovanel::testing {

class UnansweringCompositor {
 public:
  enum class Conduct { Silent, HangsUp };
  UnansweringCompositor(const std::filesystem::path& socket, Conduct conduct);
  // Closes the socket and what it took.
  ~UnansweringCompositor();
  UnansweringCompositor(const UnansweringCompositor&) = delete;
  UnansweringCompositor& operator=(const UnansweringCompositor&) = delete;

  // False when the socket could not be made.
  bool listening() const { return thread_.joinable(); }
  std::string socket() const { return socket_.string(); }

 private:
  void take_connections();

  std::filesystem::path socket_;
  Conduct conduct_;
  UniqueFd listener_;
  UniqueFd stop_;
  std::vector<UniqueFd> taken_;
  std::thread thread_;
};

}  // namespace tovanel::testing
