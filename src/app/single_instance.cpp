#include "app/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/thread_name.hpp"
#include "common/unicode_space.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8_text.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

template <class Number>
std::optional<Number> parse_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

fs::path instance_lock_file(const Environment& env) {
  return application_folder(env) / ".instance.lock";
}

std::optional<std::uint32_t> parse_lock_pid(std::string_view content) {
  return parse_decimal<std::uint32_t>(trim_unicode_space(content));
}

fs::path instance_socket_path(const Environment& env) {
  if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    return fs::path(*runtime) / kAppIdentifier / "instance.sock";
  }
  return application_folder(env) / "run" / "instance.sock";
}

std::string view_request_message(std::string_view path) {
  return "VIEW:" + std::string(path) + "\n";
}

std::string activation_message(const Clock& clock) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  return std::to_string(seconds < 0 ? 0 : seconds);
}

std::expected<void, std::string> send_instance_message(const fs::path& socket_path,
                                                       std::string_view message,
                                                       std::chrono::milliseconds write_limit) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  if (path.size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(errno_text());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return std::unexpected(errno_text());
  }
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(write_limit.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((write_limit.count() % 1000) * 1000);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  std::size_t sent = 0;
  while (sent < message.size()) {
    const auto n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text());
    }
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

namespace {

// The process id the lock file names; none when it names none.
std::optional<std::uint32_t> recorded_pid(const fs::path& lock_file) {
  std::ifstream in(lock_file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (!is_valid_utf8(content.str())) return std::nullopt;
  return parse_lock_pid(content.str());
}

}  // namespace

std::expected<InstanceCheck, std::string> ensure_single_instance(
    const std::optional<fs::path>& startup_file, const SingleInstanceDeps& deps) {
  const fs::path lock_file = instance_lock_file(deps.env);
  if (auto made = create_private_folder(lock_file.parent_path()); !made) return failure_of(made);

  // Whoever holds the lock is the running instance, for as long as it lives;
  // deciding under the lock leaves no moment for a second one to slip in.
  auto lock = FileLock::try_acquire(lock_file);
  if (!lock) return failure_of(lock);
  const auto pause = [&](std::chrono::milliseconds step) {
    if (deps.sleep) deps.sleep(step);
  };
  const auto held_by_replaced = [&] {
    return deps.replaced_pid && recorded_pid(lock_file) == deps.replaced_pid;
  };
  if (!*lock && held_by_replaced()) {
    // A restart: the old process quits right after starting this one.
    for (int waited = 0; waited < 100 && !*lock && held_by_replaced(); ++waited) {
      pause(std::chrono::milliseconds(100));
      lock = FileLock::try_acquire(lock_file);
      if (!lock) return failure_of(lock);
    }
    if (!*lock && held_by_replaced()) return InstanceCheck{InstanceRole::ReplacedStillRunning, {}};
  }
  if (!*lock) {
    const auto limit = std::chrono::milliseconds(startup_file ? 200 : 100);
    const fs::path socket = instance_socket_path(deps.env);
    // The running instance opens its endpoint late in its set-up; keep trying a while.
    const auto step = std::chrono::milliseconds(100);
    for (auto waited = std::chrono::milliseconds(0);; waited += step) {
      // Stamped at each attempt: the listener drops a start time over 4 s old.
      const std::string message = startup_file ? view_request_message(startup_file->string())
                                               : activation_message(deps.clock);
      if (send_instance_message(socket, message, limit)) {
        return InstanceCheck{InstanceRole::HandedOver, {}};
      }
      if (waited >= deps.handover_patience) break;
      pause(step);
      lock = FileLock::try_acquire(lock_file);
      if (!lock) return failure_of(lock);
      if (*lock) break;  // it ended meanwhile: this start takes its place
    }
    // Still running: never take over from it.
    if (!*lock) return InstanceCheck{InstanceRole::Unanswered, {}};
  }

  if (auto written = (*lock)->replace_content(std::to_string(deps.own_pid)); !written) {
    return std::unexpected(lock_file.string() + ": " + written.error());
  }
  return InstanceCheck{InstanceRole::Running, std::move(*lock)};
}

InstanceRequest interpret_instance_message(
    std::string_view bytes, const Clock& clock,
    const std::function<bool(const std::string&)>& is_viewable_file) {
  const std::string decoded = utf8_lossy(bytes);
  const std::string_view text = trim_unicode_space(decoded);
  if (text.size() > 4 && text.starts_with("VIEW:")) {
    std::string path(trim_unicode_space(text.substr(5)));
    if (!path.empty() && is_viewable_file(path)) return OpenViewRequest{std::move(path)};
    return std::monostate{};
  }
  if (text.empty()) return std::monostate{};
  const auto sent = parse_decimal<std::uint64_t>(text);
  if (!sent) return std::monostate{};
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  if (now < 0) return std::monostate{};
  const auto now_seconds = static_cast<std::uint64_t>(now);
  const std::uint64_t age = *sent > now_seconds ? 0 : now_seconds - *sent;
  if (age <= 4) return ShowMainRequest{};
  return std::monostate{};
}

}  // namespace tovanel

namespace tovanel {

std::expected<void, std::string> make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  if (::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(folder.string() + ": " + errno_text());
  return {};
}

std::expected<std::unique_ptr<InstanceListener>, std::string> InstanceListener::start(
    const fs::path& socket_path, const Clock& clock,
    std::function<bool(const std::string&)> is_viewable_file, Handler handler, Options options) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  if (path.size() >= sizeof(address.sun_path)) return std::unexpected("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  std::unique_ptr<InstanceListener> listener(new InstanceListener());
  listener->socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener->socket_) return std::unexpected(errno_text());
  // Only a leftover socket is removed; any other file in the way makes bind fail.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(path.c_str());
  if (::bind(listener->socket_.get(), reinterpret_cast<const sockaddr*>(&address),
             sizeof(address)) != 0) {
    return std::unexpected(path + ": " + errno_text());
  }
  ::chmod(path.c_str(), options.socket_mode);
  if (::listen(listener->socket_.get(), 16) != 0) return std::unexpected(errno_text());
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(errno_text());
  listener->stop_read_.reset(pipe_ends[0]);
  listener->stop_write_.reset(pipe_ends[1]);
  listener->path_ = socket_path;
  listener->clock_ = &clock;
  listener->is_viewable_file_ = std::move(is_viewable_file);
  listener->handler_ = std::move(handler);
  listener->options_ = options;
  listener->thread_ = std::thread([raw = listener.get()] {
    name_this_thread("instance-listen");
    raw->run();
  });
  return listener;
}

InstanceListener::~InstanceListener() {
  if (thread_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const auto n = ::write(stop_write_.get(), &stop, 1);
    thread_.join();
  }
  ::unlink(path_.c_str());
}

void InstanceListener::run() {
  for (;;) {
    pollfd waits[2] = {{socket_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & POLLIN) == 0) continue;
    UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) continue;  // a failed accept is skipped
    serve(connection.get());
  }
}

void InstanceListener::serve(int connection) {
  ucred peer{};
  socklen_t peer_size = sizeof(peer);
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
      peer.uid != ::geteuid()) {
    return;  // another user's process: not read at all
  }
  // One deadline for the whole message: connections are served one at a time,
  // so a client trickling bytes must not hold up the next start's hand-over.
  const auto deadline = std::chrono::steady_clock::now() + options_.read_limit;
  std::string gathered;
  char buffer[1024];
  while (gathered.size() < 4096) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    pollfd wait{connection, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const auto n = ::recv(connection, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    gathered.append(buffer, static_cast<std::size_t>(n));
    if (gathered.find('\n') != std::string::npos) break;
  }
  const auto request = interpret_instance_message(gathered, *clock_, is_viewable_file_);
  if (!std::holds_alternative<std::monostate>(request)) handler_(request);
}

}  // namespace tovanel
