#include "app/single_instance.hpp"

#include <fstream>
#include <sstream>

#include "app/instance_client.hpp"
#include "app/instance_message.hpp"
#include "common/decimal_text.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "common/utf8_text.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

namespace fs = std::filesystem;

fs::path instance_lock_file(const Environment& env) {
  return application_folder(env) / ".instance.lock";
}

std::optional<std::uint32_t> parse_lock_pid(std::string_view content) {
  return parse_decimal<std::uint32_t>(trim_unicode_space(content));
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

Result<InstanceCheck, std::string> ensure_single_instance(
    const std::optional<fs::path>& startup_file, const SingleInstanceDeps& deps) {
  const fs::path lock_file = instance_lock_file(deps.env);
  TRY(create_private_folder(lock_file.parent_path()));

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

}  // namespace tovanel
