#pragma once
// A port on this machine's loopback addresses (127.0.0.1, and ::1 where the
// machine has it) that counts the connections made to it, accepting and
// closing each at once, so a client that reaches it fails fast.
#include <atomic>
#include <thread>

#include "common/unique_fd.hpp"

namespace tovanel::testing {

class ConnectionCounter {
 public:
  ConnectionCounter();
  ConnectionCounter(const ConnectionCounter&) = delete;
  ConnectionCounter& operator=(const ConnectionCounter&) = delete;
  ~ConnectionCounter();

  int port() const { return port_; }
  // Every connection made so far, those still waiting to be accepted too: a
  // client whose request has ended has had its connection counted.
  int count();

 private:
  int accept_waiting();

  UniqueFd v4_;
  UniqueFd v6_;
  UniqueFd stop_read_;
  UniqueFd stop_write_;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

}  // namespace tovanel::testing
