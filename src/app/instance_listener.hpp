#pragma once
// The running instance's end of the hand-over: a thread that takes the second
// starts' messages.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/instance_message.hpp"
#include "common/clock.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"

namespace tovanel {

// Creates `folder` (with parents) and narrows it to its owner.
Result<void, std::string> make_private_folder(const std::filesystem::path& folder);

// The running instance's end of the hand-over: one message per connection, only
// from processes of the same user, each connection given one second to speak.
class InstanceListener {
 public:
  using Handler = std::function<void(const InstanceRequest&)>;
  struct Options {
    mode_t socket_mode = 0600;
    // For the whole message of one connection, not for each read.
    std::chrono::milliseconds read_limit = std::chrono::seconds(1);
  };

  // Binds `socket_path` (a stale socket file there is replaced) and starts the thread.
  static Result<std::unique_ptr<InstanceListener>, std::string> start(
      const std::filesystem::path& socket_path, const Clock& clock,
      std::function<bool(const std::string&)> is_viewable_file, Handler handler, Options options);
  static Result<std::unique_ptr<InstanceListener>, std::string> start(
      const std::filesystem::path& socket_path, const Clock& clock,
      std::function<bool(const std::string&)> is_viewable_file, Handler handler) {
    return start(socket_path, clock, std::move(is_viewable_file), std::move(handler), Options{});
  }

  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  ~InstanceListener();

 private:
  InstanceListener() = default;
  void run();
  void serve(int connection);

  UniqueFd socket_;
  UniqueFd stop_read_, stop_write_;
  std::filesystem::path path_;
  const Clock* clock_ = nullptr;
  std::function<bool(const std::string&)> is_viewable_file_;
  Handler handler_;
  Options options_;
  std::thread thread_;
};

}  // namespace tovanel
