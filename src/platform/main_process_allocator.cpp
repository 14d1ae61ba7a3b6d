/*
 * Caps malloc's arenas unless the environment already names a limit; GLIBC_TUNABLES with other
 * tunables alone does not prevent it.
 */
#include "platform/main_process_allocator.hpp"

namespace tovanel {

bool limit_main_process_arenas(const Environment& env, int (*set_option)(int, int)) {
  const auto tunables = env.get("GLIBC_TUNABLES");
  if (tunables && tunables->find("glibc.malloc.arena_max") != std::string::npos) return false;
  if (env.get("MALLOC_ARENA_MAX")) return false;
  // mallopt returns 1 on success.
  return set_option(M_ARENA_MAX, kMainProcessArenas) == 1;
}

}  // namespace tovanel
