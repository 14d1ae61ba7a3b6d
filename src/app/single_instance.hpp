#pragma once
// One running instance per user: whoever holds the lock file runs. A second
// start hands its file or its start time to the running instance
// (app/instance_message.hpp, app/instance_client.hpp) and ends.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/file_lock.hpp"
#include "common/result.hpp"
#include "platform/process_restart.hpp"

namespace tovanel {

// base/"com.tovanel.desktop"/".instance.lock".
std::filesystem::path instance_lock_file(const Environment& env);

// The process id a lock file holds: decimal, white space trimmed, one leading "+".
std::optional<std::uint32_t> parse_lock_pid(std::string_view content);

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
Result<InstanceCheck, std::string> ensure_single_instance(
    const std::optional<std::filesystem::path>& startup_file, const SingleInstanceDeps& deps);

}  // namespace tovanel
