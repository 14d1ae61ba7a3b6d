// Cost of one database operation: open, key, pragmas, schema batch, migration
// checks, read one settings row, close. Compares the encrypted file (passphrase
// read on every open, derived key cached) with a plain file doing the same work,
// and shows what an open costs when the key must be derived.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/desktop_settings.hpp"
#include "platform/credential_store_file.hpp"
#include "storage/db/database.hpp"
#include "storage/db/user_records.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each run is timed on its own, and the first one that returns false ends the whole process with
// code 1, so a failed run never enters the median. `runs` must be at least 1. An even count takes
// the upper of the two middle values: 200 runs give index 100, 9 runs give index 4.
double median_ms(int runs, const std::function<bool()>& operation) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!operation()) {
      std::fprintf(stderr, "operation failed\n");
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Opens the file anew on each call, and the statement and connection are destroyed on return, so a
// timed run covers the open, the read and the teardown.
bool read_plain_settings(const fs::path& file) {
  auto connection = tovanel::open_connection(file, "");
  if (!connection) return false;
  auto statement =
      connection->prepare("SELECT settings_json FROM desktop_settings WHERE user_id = ?1");
  if (!statement || !statement->bind_text(1, "bench-user")) return false;
  auto row = statement->step();
  // A missing row counts as a failure just like an error, so a run that read nothing cannot pass
  // as a fast one.
  if (!row || !*row) return false;
  auto text = statement->column_text(0);
  return text && tovanel::parse_desktop_settings_json(*text).has_value();
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "tovanel-bench-XXXXXX").string();
  // mkdtemp writes the real name over the X's in `pattern`, so `root` can only be built after it.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root(pattern);

  tovanel::AppDataDirs dirs{root, root / "db", root / "users", root / "wallpaper", root / "logs"};
  fs::create_directories(dirs.db);
  fs::create_directories(root / "plain");
  tovanel::FileCredentialStore store(root / "credentials");
  tovanel::Database database(store);
  const auto settings = tovanel::default_desktop_settings();
  if (!tovanel::save_desktop_settings(database, dirs, "bench-user", settings)) return 1;

  const fs::path plain_file = root / "plain" / "tovanel_desktop.db";
  {
    auto plain = tovanel::open_connection(plain_file, "");
    // Nothing here creates the table in this new file: the insert relies on open_connection having
    // done so.
    if (!plain ||
        !plain->exec("INSERT INTO desktop_settings VALUES ('bench-user', '" +
                     *tovanel::serialize_desktop_settings(settings) + "', datetime('now'))")) {
      return 1;
    }
  }

  constexpr int kRuns = 200;
  const double encrypted = median_ms(kRuns, [&] {
    auto fetched = tovanel::fetch_desktop_settings(database, dirs, "bench-user");
    return fetched && fetched->has_value();
  });
  const double plain = median_ms(kRuns, [&] { return read_plain_settings(plain_file); });
  const double uncached = median_ms(9, [&] {
    // A new Database for each run has no key cached from earlier ones, while the shared store
    // still holds the credentials that the saved row needs.
    tovanel::Database cold(store);
    auto fetched = tovanel::fetch_desktop_settings(cold, dirs, "bench-user");
    return fetched && fetched->has_value();
  });

  std::printf("open + read one settings row, median of %d\n", kRuns);
  std::printf("  encrypted, key cached:   %8.3f ms\n", encrypted);
  std::printf("  plain file, same work:   %8.3f ms\n", plain);
  std::printf("  ratio:                   %8.2f x\n", encrypted / plain);
  std::printf("  encrypted, key derived:  %8.3f ms (median of 9)\n", uncached);
  // Both limits must hold: 6 ms against a plain 2.5 ms is under 10 ms but over twice the plain
  // time, so it is not met. The exit code stays 0 either way.
  const bool met = encrypted <= 10.0 && encrypted <= 2.0 * plain;
  std::printf("target (<= 10 ms and <= 2 x plain): %s\n", met ? "met" : "NOT met");

  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
