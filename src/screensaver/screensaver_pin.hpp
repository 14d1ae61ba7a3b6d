#pragma once
// The screensaver's PIN: stored salted and stretched in the key-value table,
// checked in constant time, with a growing wait after repeated wrong tries.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/desktop_settings.hpp"

namespace tovanel {

inline constexpr std::string_view kScreensaverPinKey = "screensaver_pin_hash";
// The wrong tries in a row and the wait they started, kept beside the PIN so
// that a restart does not forget them.
inline constexpr std::string_view kScreensaverPinTriesKey = "screensaver_pin_tries";

// Wrong tries allowed before each further one has to wait.
inline constexpr std::uint32_t kPinFreeTries = 5;
inline constexpr std::chrono::seconds kPinFirstWait{30};
inline constexpr std::chrono::seconds kPinLongestWait{15 * 60};

// Exactly four ASCII digits.
bool is_valid_pin(std::string_view pin);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
Result<std::string, std::string> hash_pin(std::string_view pin, std::uint32_t iterations);

// Whether `pin` matches the stored text, of either the salted form or the bare
// SHA-256 hex of older versions. Malformed stored text never matches.
bool pin_matches(std::string_view pin, std::string_view stored);

// True for the bare 64-hex digest that older versions stored.
bool is_old_pin_form(std::string_view stored);

// The iteration count that takes about 50 ms here, measured once per process.
std::uint32_t tuned_pin_iterations();

// The refusals of a change that needs the current PIN: a wrong or missing one,
// and a try made during the wait after wrong ones (with "seconds" left).
inline constexpr const char* kScreensaverPinWrong = "SCREENSAVER_PIN_WRONG";
inline constexpr const char* kScreensaverPinWait = "SCREENSAVER_PIN_WAIT";

// Whether the PIN guards the screensaver now: switched on in the settings in
// memory and stored. Whoever can change it while it does must know it.
bool pin_lock_on(AppContext& app);

// Stores a new PIN and forgets earlier wrong tries. While the PIN is on,
// `current_pin` must be it; it is checked as the screensaver checks a PIN,
// wrong tries and their wait shared with it.
Result<void, CommandError> set_screensaver_pin(AppContext& app, const std::string& pin,
                                               const std::optional<std::string>& current_pin = {});

// Refuses settings that switch the PIN off while it is on, unless
// `current_pin` is right (checked as in set_screensaver_pin).
Result<void, CommandError> check_pin_switched_off(AppContext& app, const DesktopSettings& next,
                                                  const std::optional<std::string>& current_pin);

// Whether `pin` is the stored one; false with nothing stored. While wrong tries
// must wait, the try is refused, unchecked, with the seconds left. The count
// and the wait live in the database; a wait never lasts longer than it was set
// for, whatever the clock did meanwhile.
Result<bool, CommandError> verify_screensaver_pin(AppContext& app, const std::string& pin);

// True only when the PIN entry was read and is not there. A busy database is
// waited on; a read that still fails says nothing about the entry, and the
// screensaver then asks for the PIN all the same: a lock fails closed.
bool screensaver_pin_absent(AppContext& app);

}  // namespace tovanel
