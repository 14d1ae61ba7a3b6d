#pragma once
// How the main process's own malloc holds memory over a long run.
#include <malloc.h>

#include "common/environment.hpp"

namespace tovanel {

// The arenas the main process's threads share, at most: glibc gives each
// thread that allocates while the others hold theirs an arena of its own, up
// to eight a core, and each arena keeps what its threads freed. The program's
// workers come and go all day; a shown program held some twenty arenas and
// 2.5 MB more than with two. None of its threads allocates much or often.
inline constexpr int kMainProcessArenas = 2;

// Limits the arenas to kMainProcessArenas through `set_option` (mallopt)
// unless the user chose a number (GLIBC_TUNABLES' glibc.malloc.arena_max, or
// MALLOC_ARENA_MAX); says whether it did. Call it first thing in main, before
// any thread starts.
bool limit_main_process_arenas(const Environment& env, int (*set_option)(int, int) = ::mallopt);

}  // namespace tovanel
