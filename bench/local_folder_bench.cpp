// Adding a local folder of 10,000 small JPEG files (100 folders of 100): the
// time until the add replies, against the photo-row replacement alone with the
// same entries into the same database, and a plain `find` over the tree for
// comparison. Medians of 5 rounds; the add should take at most 1.5 times the
// replacement. The background thumbnails are awaited between rounds, not timed.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/test_app.hpp"
#include "local_folder/folder_scan.hpp"
#include "local_folder/local_folder_groups.hpp"
#include "local_folder/local_ids.hpp"
#include "storage/db/group_records.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tovanel;

constexpr int kRounds = 5;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double time_ms(const std::function<bool()>& operation) {
  const auto start = Clock::now();
  if (!operation()) {
    std::fprintf(stderr, "operation failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  testing::TempDir home;
  testing::TempDir pictures;
  const fs::path tree = pictures.path() / "Pictures";
  const std::string jpeg =
      testing::encode_image(testing::gradient_pixels(32, 24, 3), testing::FixtureFormat::Jpeg);
  for (int folder = 0; folder < kFolders; ++folder) {
    const fs::path dir = tree / ("folder-" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      testing::write_file(dir / ("photo-" + std::to_string(file) + ".jpg"), jpeg);
    }
  }

  testing::TestApp app;
  app.env.set("APPDATA", home.path().string());
  app.credentials.put("tovanel_backend_user_id", "bench-user");
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs || !init_database(app.database, *dirs)) return 1;

  const std::string folder = tree.string();
  const std::string group_id = local_group_id(folder);
  const auto entries = build_local_photo_entries(scan_folder_images(folder), group_id, folder);
  if (entries.size() != std::size_t{kFolders} * kFilesPerFolder) {
    std::fprintf(stderr, "scan found %zu files\n", entries.size());
    return 1;
  }

  std::vector<double> adds, replacements, finds;
  for (int round = 0; round < kRounds; ++round) {
    const std::size_t announced = app.shell.events_named("bootstrap_updated").size();
    adds.push_back(
        time_ms([&] { return add_local_folder_group_task(app.context, folder).has_value(); }));
    // The background thumbnails end with one more announcement.
    if (!app.shell.wait_for_events("bootstrap_updated", announced + 2, std::chrono::minutes(30))) {
      std::fprintf(stderr, "the background thumbnails did not end\n");
      return 1;
    }
    replacements.push_back(time_ms([&] {
      return replace_local_group_photos(app.database, *dirs, "bench-user", group_id, entries)
          .has_value();
    }));
    finds.push_back(time_ms([&] { return testing::run_program({"find", folder, "-type", "f"}); }));
  }

  const double add = median(adds);
  const double replacement = median(replacements);
  std::printf("files: %zu\n", entries.size());
  std::printf("add_local_folder_group until reply: median %.1f ms\n", add);
  std::printf("replace_local_group_photos alone:   median %.1f ms\n", replacement);
  std::printf("find -type f (for information):     median %.1f ms\n", median(finds));
  const double ratio = add / replacement;
  std::printf("add / replacement: %.2f (target at most 1.50): %s\n", ratio,
              ratio <= 1.5 ? "met" : "NOT MET");
  return 0;
}
