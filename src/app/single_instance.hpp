#pragma once
// One running instance per user. A second start hands its file ("VIEW:" + path)
// or its start time to the running instance and ends.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include <sys/types.h>

#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/file_lock.hpp"
#include "common/unique_fd.hpp"
#include "platform/process_restart.hpp"

namespace tovanel {

// base/"com.tovanel.desktop"/".instance.lock".
std::filesystem::path instance_lock_file(const Environment& env);

// The process id a lock file holds: decimal, white space trimmed, one leading "+".
std::optional<std::uint32_t> parse_lock_pid(std::string_view content);

// The hand-over endpoint: a Unix socket that only this user can reach, in
// $XDG_RUNTIME_DIR/com.tovanel.desktop, else in a 0700 folder "run" of the
// application folder.
std::filesystem::path instance_socket_path(const Environment& env);

std::string view_request_message(std::string_view path);
std::string activation_message(const Clock& clock);

// Sends one message and closes. Fails when nobody listens.
std::expected<void, std::string> send_instance_message(const std::filesystem::path& socket,
                                                       std::string_view message,
                                                       std::chrono::milliseconds write_limit);

enum class InstanceRole {
  Running,               // this process is the running instance now
  HandedOver,            // the running instance took the message
  Unanswered,            // an instance runs but did not take the message in time
  ReplacedStillRunning,  // a restart whose old process did not end in time
};

struct InstanceCheck {
  InstanceRole role;
  // The running instance's exclusive lock on the lock file, to be held until
  // the process ends: while it is held every other start finds an instance.
  std::optional<FileLock> lock;
};

struct SingleInstanceDeps {
  const Environment& env;
  const Clock& clock;
  // Written into the lock file by the running instance.
  std::uint32_t own_pid = 0;
  // How long a hand-over keeps trying while the running instance starts up.
  std::chrono::milliseconds handover_patience = std::chrono::seconds(5);
  std::function<void(std::chrono::milliseconds)> sleep;
  // The process this one restarts (from kRestartedFromVariable): it is ending,
  // so it is waited for, never handed over to.
  std::optional<std::uint32_t> replaced_pid;
};

// `startup_file` must be absolute: a relative path means nothing to the other
// process. An error is the lock file's failure; the caller exits with code 1.
std::expected<InstanceCheck, std::string> ensure_single_instance(
    const std::optional<std::filesystem::path>& startup_file, const SingleInstanceDeps& deps);

// What one received message asks for.
struct OpenViewRequest {
  std::string path;
};
struct ShowMainRequest {};
using InstanceRequest = std::variant<std::monostate, OpenViewRequest, ShowMainRequest>;

// Decides on a received message: "VIEW:" + an existing viewable file, or a start
// time at most 4 s old (a time in the future counts as fresh).
InstanceRequest interpret_instance_message(
    std::string_view bytes, const Clock& clock,
    const std::function<bool(const std::string&)>& is_viewable_file);

// Creates `folder` (with parents) and narrows it to its owner.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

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
  static std::expected<std::unique_ptr<InstanceListener>, std::string> start(
      const std::filesystem::path& socket_path, const Clock& clock,
      std::function<bool(const std::string&)> is_viewable_file, Handler handler, Options options);
  static std::expected<std::unique_ptr<InstanceListener>, std::string> start(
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
