/*
 * Receives hand-over messages on a Unix socket with one background thread. start() prepares the
 * socket, the stop pipe and the callbacks before that thread exists; run() then waits on both
 * descriptors and gives each accepted connection to serve(), which reads, interprets and forwards
 * it. The handler runs on this same thread, so a slow one delays both later connections and the
 * destructor, which joins the thread.
 */
#include "app/instance_listener.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "app/instance_client.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/thread_name.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

}  // namespace

Result<void, std::string> make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  // A folder that already existed is narrowed as well, since create_directories succeeds on it
  // without touching its mode.
  if (::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(folder.string() + ": " + errno_text());
  return {};
}

Result<std::unique_ptr<InstanceListener>, std::string> InstanceListener::start(
    const fs::path& socket_path, const Clock& clock,
    std::function<bool(const std::string&)> is_viewable_file, Handler handler, Options options) {
  const auto address = TRY(instance_socket_address(socket_path));
  const std::string path = socket_path.string();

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
  // Set only after bind has succeeded: the destructor unlinks path_, and a start that failed
  // earlier must not remove a file it did not create.
  listener->path_ = socket_path;
  listener->clock_ = &clock;
  listener->is_viewable_file_ = std::move(is_viewable_file);
  listener->handler_ = std::move(handler);
  listener->options_ = options;
  // Started last, because the thread reads the fields without a lock. The raw pointer stays good
  // as the object lives on the heap and its destructor joins.
  listener->thread_ = std::thread([raw = listener.get()] {
    name_this_thread("instance-listen");
    raw->run();
  });
  return listener;
}

InstanceListener::~InstanceListener() {
  // Not joinable when start() gave up before creating the thread.
  if (thread_.joinable()) {
    const char stop = 1;
    // The byte wakes a poll that has no timeout; without it the join would wait for good.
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
    // Checked before the socket, so a stop wins over connections still waiting.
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
  // Tested before each read of up to 1024 bytes, so at most 4095 + 1024 = 5119 bytes gather.
  while (gathered.size() < 4096) {
    // Rounded up, so that a remaining 0.4 ms polls for 1 ms instead of ending the read early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    pollfd wait{connection, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // Does not block even if poll's readiness proves false; EAGAIN goes back to poll, still under
    // the deadline.
    const auto n = ::recv(connection, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    gathered.append(buffer, static_cast<std::size_t>(n));
    if (gathered.find('\n') != std::string::npos) break;
  }
  // End of input, a newline, the deadline and the size limit all lead here with whatever was
  // gathered; an empty text yields no request.
  const auto request = interpret_instance_message(gathered, *clock_, is_viewable_file_);
  if (!std::holds_alternative<std::monostate>(request)) handler_(request);
}

}  // namespace tovanel
