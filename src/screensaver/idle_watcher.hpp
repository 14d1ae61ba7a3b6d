#pragma once
// The thread that starts the screensaver once the user has been idle long enough.
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "core/app_context.hpp"
#include "platform/idle_time.hpp"

namespace tovanel {

inline constexpr std::chrono::seconds kScreensaverPassInterval{5};
// The longest sleep while the threshold is still ahead or the screensaver is
// off: how late a change of the settings made without any input is seen.
inline constexpr std::chrono::seconds kScreensaverLongestSleep{60};

// How long a minute of the idle setting lasts and how the passes are spaced;
// tests shorten them to run the real idle sources in seconds.
struct IdleWatchTimes {
  std::chrono::milliseconds minute = std::chrono::minutes(1);
  std::chrono::milliseconds pass_interval = kScreensaverPassInterval;
  std::chrono::milliseconds longest_sleep = kScreensaverLongestSleep;
};

struct ScreensaverPass {
  bool started = false;
  // How long the watcher sleeps before the next pass.
  std::chrono::milliseconds next_pass = kScreensaverPassInterval;
};

// One check; `started` when it opened the screensaver. Checks, in order, the
// flag, the settings, the idle time and a rendered file on disk. Windows that
// would not open are logged with their cause, unless `told` holds that cause
// already (the watcher's passes keep it, so a lasting failure is told once).
// The idle time only grows until the next input starts it over, so while the
// threshold is ahead the next pass comes when it could first be reached (5 s
// at the least, a minute at the most); once it is reached, 5 s after.
ScreensaverPass screensaver_watch_pass(AppContext& app, IdleTime& idle, std::string* told = nullptr,
                                       const IdleWatchTimes& times = {});

// Passes, each after the sleep the one before asked for, until `stop` is
// requested; the request cuts the sleep short, and so does an idle source
// that hears the seat go idle or come back (it waits the sleep itself).
// The monitors are watched meanwhile: when they change while the screensaver
// is up, the sleep ends and its windows follow the new layout.
void run_screensaver_idle_watcher(AppContext& app, IdleTime& idle, std::stop_token stop,
                                  const IdleWatchTimes& times = {});

// The watcher on a thread of its own, which owns `idle`; stopped and joined
// when the returned thread goes. The monitors are watched from before it
// returns.
std::jthread spawn_screensaver_idle_watcher(AppContext& app, std::unique_ptr<IdleTime> idle,
                                            IdleWatchTimes times = {});

}  // namespace tovanel
