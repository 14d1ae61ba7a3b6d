#pragma once
// The thread of one monitor-change watch: it waits on the source's file
// descriptor and on a stop signal of its own, so the watch can end at any
// moment without a timeout. For the watches' sources only.
#include <functional>
#include <thread>

#include "common/unique_fd.hpp"

namespace tovanel {

class WatchThread {
 public:
  // How the source is waited on. `before_wait` runs before each wait (false:
  // the source is lost, the thread ends); `readable` after the descriptor
  // became readable (false likewise).
  struct Source {
    int fd = -1;
    std::function<bool()> before_wait;
    std::function<bool()> readable;
  };

  // Starts waiting at once; `source` is used only on the thread.
  explicit WatchThread(Source source);
  // Stops the thread and waits for it.
  ~WatchThread();
  WatchThread(const WatchThread&) = delete;
  WatchThread& operator=(const WatchThread&) = delete;

  // Whether the thread could be made; without it nothing is watched.
  bool running() const { return thread_.joinable(); }

 private:
  void run(Source source);

  UniqueFd stop_;
  std::thread thread_;
};

}  // namespace tovanel
