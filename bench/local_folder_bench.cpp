// Adding a local folder of 10,000 small JPEG files (100 folders of 100): the
// time until the add replies (the scan, the cover's thumbnail, the rows of
// every photo in the encrypted database), each round in a fresh process with
// a fresh database, which ends as soon as the reply is there instead of
// waiting on the 10,000 thumbnails the add leaves to the background. Its
// anchor is outside tools doing the file work of the add: `find` with a stat
// of every file, then `vipsheader` reading the headers of a sample of 100 of
// them. The two alternate over the rounds; each prints its CPU and wall time,
// minimum and median.
//
//   local_folder_bench [rounds]     (at least 5; 5 when not given)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "fakes/test_app.hpp"
#include "local_folder/local_folder_groups.hpp"
#include "storage/db/group_records.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tovanel;
using tovanel::bench::CostSeries;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kSample = 100;

double thread_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One add into a fresh database under `home`; prints "cpu_ms wall_ms" of the
// add and ends without waiting on the background thumbnails.
int add_once(const std::string& tree, const std::string& home) {
  testing::TestApp app;
  app.env.set("APPDATA", home);
  app.credentials.put("tovanel_backend_user_id", "bench-user");
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs || !init_database(app.database, *dirs)) return 1;
  const double cpu = thread_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  const auto added = add_local_folder_group_task(app.context, tree);
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double used = thread_cpu_ms() - cpu;
  if (!added) return 1;
  std::printf("%.3f %.3f\n", used, wall);
  std::fflush(stdout);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--add") return add_once(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
  testing::TempDir scratch;
  const fs::path tree = scratch.path() / "Pictures";
  const std::string jpeg =
      testing::encode_image(testing::gradient_pixels(32, 24, 3), testing::FixtureFormat::Jpeg);
  std::vector<std::string> sample{"-a"};
  for (int folder = 0; folder < kFolders; ++folder) {
    const fs::path dir = tree / ("folder-" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const fs::path photo = dir / ("photo-" + std::to_string(file) + ".jpg");
      testing::write_file(photo, jpeg);
      if (file == 0) sample.push_back(photo.string());
    }
  }
  const std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto find = find_program_on_path("find", path_value);
  const auto vipsheader = find_program_on_path("vipsheader", path_value);
  if (!find || !vipsheader) {
    std::fprintf(stderr, "find and vipsheader must be on PATH\n");
    return 1;
  }
  std::printf("files: %d in %d folders; sample of %d for vipsheader\n", kFolders * kFilesPerFolder,
              kFolders, kSample);
  std::printf("load average before: %s\n", tovanel::bench::load_average().c_str());
  CostSeries adds, finds, headers, anchors;
  for (int round = 0; round < rounds; ++round) {
    std::string reply;
    const fs::path home = scratch.path() / ("home-" + std::to_string(round));
    if (!tovanel::bench::run_self({"--add", tree.string(), home.string()}, reply)) {
      std::fprintf(stderr, "the add failed\n");
      return 1;
    }
    tovanel::bench::ProcessCost add;
    if (std::sscanf(reply.c_str(), "%lf %lf", &add.cpu_ms, &add.wall_ms) != 2) return 1;
    adds.add(add);
    const auto listed = tovanel::bench::measure_program(
        *find, {tree.string(), "-type", "f", "-printf", "%s %T@ %p\\n"});
    const auto read = tovanel::bench::measure_program(*vipsheader, sample);
    if (!listed || !read) {
      std::fprintf(stderr, "%s failed\n", listed ? "vipsheader" : "find");
      return 1;
    }
    finds.add(*listed);
    headers.add(*read);
    anchors.add({listed->wall_ms + read->wall_ms, listed->cpu_ms + read->cpu_ms, 0});
    fs::remove_all(home);
  }
  std::printf("load average after:  %s; %d rounds, alternating\n",
              tovanel::bench::load_average().c_str(), rounds);
  tovanel::bench::print_costs("add_local_folder_group until reply", adds);
  tovanel::bench::print_costs("find -printf (a stat of every file)", finds);
  tovanel::bench::print_costs("vipsheader over the sample", headers);
  tovanel::bench::print_costs("the anchor: find, then vipsheader", anchors);
  tovanel::bench::print_cpu_ratio(adds, anchors, "<=", 1.5,
                                  "add until reply / find and vipsheader, CPU");
  return 0;
}
