#pragma once
// Ending a process group and waiting until it has ended: what a session bus
// starts for its session (xfconfd, dconf's writer) is left to init, not to
// the test, and cannot be waited for as a child; it stays in the bus's group.
#include <sys/types.h>

#include <chrono>

namespace tovanel::testing {

// Whether a process of group `group` still runs (ended ones that no one reaped
// yet do not count).
bool process_group_runs(pid_t group);

// Kills every process of group `group` and waits, up to `limit` (a safety
// net), until none runs; says so on standard error when some still do.
void end_process_group(pid_t group,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

}  // namespace tovanel::testing
