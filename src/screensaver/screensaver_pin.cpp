/*
 * Stores the screensaver's four-digit PIN as a salted, slow hash in the key-value table and checks
 * tries against it. A try not refused by a wait is first written down as wrong, then hashed and
 * compared, and a match removes the count. Enough wrong tries in a row start a wait that doubles
 * up to a limit; it is stored beside the PIN and so outlasts a restart. Changing the PIN or
 * switching it off goes through the same counted check while the lock is on. A match against the
 * old hash form also replaces it with the new one.
 */
#include "screensaver/screensaver_pin.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/failure_of.hpp"
#include "common/hex.hpp"
#include "common/result.hpp"
#include "common/sha256.hpp"
#include "core/failure_log.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"

namespace tovanel {
namespace {

// Written by hash_pin and looked for by pin_matches: a PIN stored under another tag no longer
// matches.
constexpr std::string_view kPinFormTag = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
constexpr std::uint32_t kFewestIterations = 10'000;
// Caps the tuned count and is also the most pin_matches accepts, so lowering it would shut out
// PINs already stored with more.
constexpr std::uint32_t kMostIterations = 10'000'000;

// The same PIN, salt, count and length give the same bytes, which is what lets a try be compared.
// The numbers are narrowed to int, so callers must keep them in its range.
bool derive(std::string_view pin, const unsigned char* salt, std::size_t salt_size,
            std::uint32_t iterations, unsigned char* out, std::size_t out_size) {
  return PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt,
                           static_cast<int>(salt_size), static_cast<int>(iterations), EVP_sha256(),
                           static_cast<int>(out_size), out) == 1;
}

// Keeps empty parts, so "a$$b" gives "a", "" and "b", and a text without the separator gives one
// part. The views point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// No value means that no PIN is stored, while an error means that it is not known;
// screensaver_pin_absent relies on the difference.
Result<std::optional<std::string>, std::string> read_stored_pin(DbConnection& connection) {
  auto statement = TRY(prepare_with_texts(connection, "SELECT value FROM kv_store WHERE key = ?1",
                                          std::string(kScreensaverPinKey)));
  auto row = TRY(statement.step());
  if (!row) return std::nullopt;
  auto value = statement.column_text(0);
  if (!value) return std::unexpected(std::string("the stored PIN is not text"));
  return std::move(*value);
}

// Adds the key or overwrites its value, so setting a first PIN and changing one take the same
// path.
Result<void, std::string> write_entry(DbConnection& connection, std::string_view key,
                                      std::string_view value) {
  auto statement = TRY(prepare_with_texts(
      connection,
      "INSERT INTO kv_store (key, value, updated_at) VALUES (?1, ?2, datetime('now')) ON "
      "CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
      std::string(key), std::string(value)));
  return statement.run();
}

Result<void, std::string> write_stored_pin(DbConnection& connection, std::string_view stored) {
  return write_entry(connection, kScreensaverPinKey, stored);
}

// Wrong tries in a row, the wait the last one started and when it ends.
struct PinTries {
  std::uint32_t wrong_in_a_row = 0;
  std::chrono::seconds wait{0};
  std::optional<std::chrono::system_clock::time_point> refused_until;
};

using std::chrono::milliseconds;
using std::chrono::system_clock;

// The names and types must stay in step with read_tries_text, which takes anything else for
// damage. The end is in milliseconds since the epoch, or null without a wait.
std::string tries_text(const PinTries& tries) {
  nlohmann::json value{{"wrongInARow", tries.wrong_in_a_row}, {"waitSeconds", tries.wait.count()}};
  value["refusedUntilMs"] = tries.refused_until
                                ? nlohmann::json(std::chrono::duration_cast<milliseconds>(
                                                     tries.refused_until->time_since_epoch())
                                                     .count())
                                : nlohmann::json(nullptr);
  return value.dump();
}

// A damaged entry reads as a full count with the longest wait, so that damage
// cannot start the count over; the try it is read for still goes ahead.
PinTries read_tries_text(std::string_view text) {
  // Text that does not parse yields a discarded value instead of an exception; that is no object
  // and so counts as damaged.
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  const auto wrong = value.is_object() ? value.find("wrongInARow") : value.end();
  const auto wait = value.is_object() ? value.find("waitSeconds") : value.end();
  const auto until = value.is_object() ? value.find("refusedUntilMs") : value.end();
  // The order matters: the object test guards the iterators, and the type tests guard the reads
  // after them. A negative count such as -1 is not unsigned and so is damage too.
  if (!value.is_object() || wrong == value.end() || !wrong->is_number_unsigned() ||
      wait == value.end() || !wait->is_number_unsigned() || until == value.end() ||
      !(until->is_null() || until->is_number_integer()) ||
      wrong->get<std::uint64_t>() > UINT32_MAX ||
      wait->get<std::uint64_t>() > static_cast<std::uint64_t>(kPinLongestWait.count())) {
    return PinTries{kPinFreeTries, kPinLongestWait, std::nullopt};
  }
  PinTries tries{wrong->get<std::uint32_t>(), std::chrono::seconds(wait->get<std::int64_t>()),
                 std::nullopt};
  if (!until->is_null()) {
    tries.refused_until = system_clock::time_point(milliseconds(until->get<std::int64_t>()));
  }
  return tries;
}

Result<PinTries, std::string> read_tries(DbConnection& connection) {
  auto statement = TRY(prepare_with_texts(connection, "SELECT value FROM kv_store WHERE key = ?1",
                                          std::string(kScreensaverPinTriesKey)));
  auto row = TRY(statement.step());
  // No row stands for no wrong tries, which is how forget_tries leaves it.
  if (!row) return PinTries{};
  return read_tries_text(statement.column_text(0).value_or(""));
}

Result<void, std::string> forget_tries(DbConnection& connection) {
  auto statement = TRY(prepare_with_texts(connection, "DELETE FROM kv_store WHERE key = ?1",
                                          std::string(kScreensaverPinTriesKey)));
  return statement.run();
}

// The time left of the wait at `now`; none when tries are free. An end further
// away than the wait itself means the clock was set back since: the wait then
// starts over from `now` rather than lasting until the clock catches up.
std::optional<std::chrono::seconds> wait_left(PinTries& tries, system_clock::time_point now) {
  // The wait's last instant is already free, as `now` equal to the end gives none.
  if (!tries.refused_until || now >= *tries.refused_until) return std::nullopt;
  // For example, a 30 s wait ending at 12:00:30 and read at 11:00:00 would have 3630 s left; it
  // now ends at 11:00:30. The caller must store the moved end.
  if (*tries.refused_until - now > tries.wait) tries.refused_until = now + tries.wait;
  // Rounded up, so 200 ms left is told as 1 s and not as 0.
  return std::chrono::ceil<std::chrono::seconds>(*tries.refused_until - now);
}

Result<DbConnection, std::string> open_pin_database(AppContext& app) {
  auto dirs = TRY(app_data_dirs(app.env, app.package));
  return open_database(app.database, dirs.db);
}

}  // namespace

// Counts bytes and takes ASCII digits only. The PIN stays text throughout, so the zeros of "0042"
// count.
bool is_valid_pin(std::string_view pin) {
  return pin.size() == 4 &&
         std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Each call draws a new salt, so hashing one PIN twice gives different texts. The count is written
// into the text, so a later check repeats it even where the tuned count has changed.
Result<std::string, std::string> hash_pin(std::string_view pin, std::uint32_t iterations) {
  std::array<unsigned char, kSaltBytes> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    return std::unexpected(std::string("no random salt available"));
  }
  std::array<unsigned char, kHashBytes> hash{};
  if (!derive(pin, salt.data(), salt.size(), iterations, hash.data(), hash.size())) {
    return std::unexpected(std::string("the PIN could not be hashed"));
  }
  return fmt::format("{}${}${}${}", kPinFormTag, iterations, hex_lower(salt), hex_lower(hash));
}

// The new form contains '$', which is no hex digit, so it is not mistaken for this one.
bool is_old_pin_form(std::string_view stored) {
  return stored.size() == 64 && std::all_of(stored.begin(), stored.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool pin_matches(std::string_view pin, std::string_view stored) {
  if (is_old_pin_form(stored)) {
    const std::string digest = sha256_hex(pin);
    // Both sides are 64 characters here, as is_old_pin_form has made sure for `stored`. The
    // comparison's time does not show where they first differ.
    return CRYPTO_memcmp(digest.data(), stored.data(), digest.size()) == 0;
  }
  // Hex digits hold no '$', so a whole entry has exactly four parts; an entry that cannot be read
  // matches no PIN.
  const auto parts = split(stored, '$');
  if (parts.size() != 4 || parts[0] != kPinFormTag) return false;
  std::uint32_t iterations = 0;
  const auto [end, error] =
      std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // from_chars stops at the first character that is no digit, so the end is compared to refuse
  // "10000x". The upper bound limits how long a damaged count could keep the check busy.
  if (error != std::errc() || end != parts[1].data() + parts[1].size() || iterations == 0 ||
      iterations > kMostIterations) {
    return false;
  }
  const auto salt = bytes_from_hex(parts[2]);
  const auto expected = bytes_from_hex(parts[3]);
  // An empty hash must be refused here, since comparing zero bytes would count as equal for
  // whatever PIN was typed.
  if (!salt || !expected || expected->empty()) return false;
  // As long as the stored hash, so entries keep matching if kHashBytes changes.
  std::vector<unsigned char> actual(expected->size());
  if (!derive(pin, salt->data(), salt->size(), iterations, actual.data(), actual.size())) {
    return false;
  }
  return CRYPTO_memcmp(actual.data(), expected->data(), actual.size()) == 0;
}

std::uint32_t tuned_pin_iterations() {
  // Measured once: the machine does not get faster while the program runs.
  static const std::uint32_t iterations = [] {
    constexpr std::uint32_t kProbe = 20'000;
    constexpr std::array<unsigned char, kSaltBytes> salt{};
    std::array<unsigned char, kHashBytes> hash{};
    const auto start = std::chrono::steady_clock::now();
    if (!derive("0000", salt.data(), salt.size(), kProbe, hash.data(), hash.size())) {
      return kFewestIterations;
    }
    const auto spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    // Aims at 0.05 s a hash: a probe of 0.01 s gives 20000 * 5 = 100000, while one of 0.25 s gives
    // 4000, which is raised to 10000. The floor of 1e-6 avoids dividing by zero.
    const double wanted = kProbe * (0.05 / std::max(spent.count(), 1e-6));
    return static_cast<std::uint32_t>(std::clamp(wanted, static_cast<double>(kFewestIterations),
                                                 static_cast<double>(kMostIterations)));
  }();
  return iterations;
}

namespace {

Result<void, std::string> store_pin(AppContext& app, const std::string& pin) {
  if (!is_valid_pin(pin)) return std::unexpected(std::string("PIN은 숫자 4자리여야 합니다"));
  // Hashed before the database is opened, so the slow part does not hold up other writers.
  auto stored = TRY(hash_pin(pin, tuned_pin_iterations()));
  auto connection = TRY(open_pin_database(app));
  // The new PIN and the cleared count are committed together, so a new PIN never starts with the
  // wrong tries made against the old one.
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  if (auto written = write_stored_pin(connection, stored); !written) return written;
  if (auto forgotten = forget_tries(connection); !forgotten) return forgotten;
  return transaction.commit();
}

// A check that could not be made, or a try refused unchecked during the wait
// (then `wait` holds the seconds left).
struct PinCheckFailure {
  std::string message;
  std::optional<std::chrono::seconds> wait;
};

std::unexpected<PinCheckFailure> check_failure(std::string message) {
  return std::unexpected(PinCheckFailure{std::move(message), std::nullopt});
}

// Moves the message out of `failed`, whose error must not be read afterwards.
template <class Failed>
std::unexpected<PinCheckFailure> check_failure_of(Failed& failed) {
  return check_failure(std::string(std::move(failed.error())));
}

// True is a match; false is a wrong try or no stored PIN; a failure is a try that was not judged.
// `now` is read once, so the old wait and a new one are measured from the same moment.
Result<bool, PinCheckFailure> check_pin(AppContext& app, const std::string& pin) {
  const auto now = app.clock.now();
  auto connection = open_pin_database(app);
  if (!connection) return check_failure_of(connection);
  std::optional<std::string> stored;
  {
    // The try is counted as wrong before the PIN is checked, so that ending
    // the program while it is checked does not make it free.
    auto transaction = DbTransaction::begin_immediate(*connection);
    // The write lock is taken at the start, so two checks at once cannot read the same count and
    // both store it plus one.
    if (!transaction) return check_failure_of(transaction);
    auto tries = read_tries(*connection);
    if (!tries) return check_failure_of(tries);
    const auto until = tries->refused_until;
    if (const auto left = wait_left(*tries, now)) {
      // A wait that was started over must be stored, or each later try would start it over again
      // from its own time and it would not run down.
      if (tries->refused_until != until) {
        if (auto written = write_entry(*connection, kScreensaverPinTriesKey, tries_text(*tries));
            !written) {
          return check_failure_of(written);
        }
        if (auto committed = transaction->commit(); !committed) {
          return check_failure_of(committed);
        }
      }
      return std::unexpected(PinCheckFailure{
          fmt::format("PIN을 여러 번 틀렸습니다. {}초 후에 다시 시도하세요", left->count()),
          *left});
    }
    auto read = read_stored_pin(*connection);
    if (!read) return check_failure_of(read);
    stored = std::move(*read);
    auto& t = *tries;
    // Stops at the top instead of wrapping to 0, which would make tries free again.
    if (t.wrong_in_a_row < UINT32_MAX) ++t.wrong_in_a_row;
    // The try that brings the count to kPinFreeTries starts the first wait, and each wrong one
    // after it doubles the last, up to kPinLongestWait. A right PIN gets this too, until
    // forget_tries below removes it.
    if (t.wrong_in_a_row >= kPinFreeTries) {
      t.wait = t.wait.count() == 0 ? kPinFirstWait : std::min(t.wait * 2, kPinLongestWait);
      t.refused_until = now + t.wait;
    }
    if (auto written = write_entry(*connection, kScreensaverPinTriesKey, tries_text(t)); !written) {
      return check_failure_of(written);
    }
    // Must come before the hashing: it makes the count last and releases the write lock before the
    // slow part.
    if (auto committed = transaction->commit(); !committed) {
      return check_failure_of(committed);
    }
  }
  // A PIN of the wrong shape is not hashed, but it has been counted above like other wrong ones.
  const bool matches = stored && is_valid_pin(pin) && pin_matches(pin, *stored);
  if (!matches) return false;
  // The right PIN starts the count over; a count left standing only means a
  // wait after fewer wrong tries next time.
  const FailureLog log = app_log(app);
  log_if_failed(log, "screensaver PIN tries not reset", forget_tries(*connection));
  if (is_old_pin_form(*stored)) {
    // The old unsalted form goes once the PIN that makes the new one is known;
    // until then the old form still opens.
    constexpr std::string_view kNotUpgraded = "screensaver PIN not stored in its new form";
    // A failure here is only logged, as the PIN has already matched; the old entry stays and the
    // next match tries again.
    if (auto upgraded = hash_pin(pin, tuned_pin_iterations())) {
      log_if_failed(log, kNotUpgraded, write_stored_pin(*connection, *upgraded));
    } else {
      log_if_failed(log, kNotUpgraded, upgraded);
    }
  }
  return true;
}

// The current PIN, asked for before the PIN is changed or switched off while it
// is on. A missing one is refused without counting as a try.
Result<void, CommandError> check_current_pin(AppContext& app,
                                             const std::optional<std::string>& current_pin) {
  if (!pin_lock_on(app)) return {};
  if (!current_pin) return std::unexpected(CommandError(kScreensaverPinWrong));
  auto matches = check_pin(app, *current_pin);
  // A wait gets its own error code with the seconds as a parameter; other failures pass their
  // message on as plain text.
  if (!matches && matches.error().wait) {
    return std::unexpected(
        CommandError(kScreensaverPinWait)
            .with_param_u64("seconds", static_cast<std::uint64_t>(matches.error().wait->count())));
  }
  if (!matches) return std::unexpected(CommandError::plain(std::move(matches.error().message)));
  if (!*matches) return std::unexpected(CommandError(kScreensaverPinWrong));
  return {};
}

}  // namespace

// On needs both the setting and a stored PIN. The inner scope lets the state's lock go before the
// database is opened.
bool pin_lock_on(AppContext& app) {
  {
    // Unknown, with the lock poisoned, counts as on.
    auto state = app.state.bootstrap->lock();
    if (state && !(*state)->settings.screensaver_pin_enabled) return false;
  }
  return !screensaver_pin_absent(app);
}

Result<void, CommandError> check_pin_switched_off(AppContext& app, const DesktopSettings& next,
                                                  const std::optional<std::string>& current_pin) {
  // Settings that keep the PIN on need no check. If it was off already, check_current_pin returns
  // at once.
  if (next.screensaver_pin_enabled) return {};
  return check_current_pin(app, current_pin);
}

// The page shows these texts as they come.
Result<void, CommandError> set_screensaver_pin(AppContext& app, const std::string& pin,
                                               const std::optional<std::string>& current_pin) {
  // Tested before the current PIN, so a badly formed new one does not use up a try.
  if (!is_valid_pin(pin))
    return std::unexpected(CommandError::plain("PIN은 숫자 4자리여야 합니다"));
  if (auto allowed = check_current_pin(app, current_pin); !allowed) return allowed;
  auto stored = store_pin(app, pin);
  if (!stored) return plain_failure_of(stored);
  return {};
}

Result<bool, CommandError> verify_screensaver_pin(AppContext& app, const std::string& pin) {
  auto matches = check_pin(app, pin);
  // A wait is told here by its message alone, without the separate code that check_current_pin
  // gives it.
  if (!matches) return std::unexpected(CommandError::plain(std::move(matches.error().message)));
  return *matches;
}

bool screensaver_pin_absent(AppContext& app) {
  auto connection = open_pin_database(app);
  // A database that cannot be opened or read gives false, not absent, so pin_lock_on keeps the
  // lock on.
  if (!connection) return false;
  auto stored = read_stored_pin(*connection);
  return stored && !stored->has_value();
}

}  // namespace tovanel
