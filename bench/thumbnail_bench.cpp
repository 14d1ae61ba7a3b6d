// Makes thumbnails of 50 grainy, camera-like 24-megapixel JPEGs with the
// program's thumbnail writer and with one vipsthumbnail process over the same
// files (VIPS_CONCURRENCY=1) in the same run; prints the mean time per photo
// of each and their ratio.
//
//   thumbnail_bench [photos]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_photo.hpp"
#include "imaging/vips_runtime.hpp"
#include "storage/local_thumbnail.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Runs a program with an argument list and `extra` added to the environment.
bool run(const std::vector<std::string>& argv, const std::vector<std::string>& extra) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> owned_env(extra);
  for (char** e = environ; *e != nullptr; ++e) owned_env.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : owned_env) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("thumbnail_bench-" + std::to_string(::getpid()));
  const fs::path ours_out = folder / "ours";
  const fs::path anchor_out = folder / "vips";
  fs::create_directories(ours_out);
  fs::create_directories(anchor_out);

  std::vector<fs::path> photos;
  for (int i = 0; i < count; ++i) {
    photos.push_back(folder / ("photo-" + std::to_string(i) + ".jpg"));
    if (!tovanel::bench::make_photo(photos.back(), 6.0, i)) {
      std::fprintf(stderr, "could not make a test photo: %s\n", tovanel::take_vips_error().c_str());
      return 1;
    }
  }
  std::printf("photos: %d of %dx%d\n", count, tovanel::bench::kPhotoWidth,
              tovanel::bench::kPhotoHeight);

  // The anchor first, so that both read files already in the page cache.
  std::vector<std::string> anchor{"vipsthumbnail", "-s", "512x512", "-o",
                                  (anchor_out / "%s.jpg").string()};
  for (const auto& p : photos) anchor.push_back(p.string());
  auto start = Clock::now();
  if (!run(anchor, {"VIPS_CONCURRENCY=1"})) {
    std::fprintf(stderr, "vipsthumbnail failed\n");
    return 1;
  }
  const double anchor_ms = elapsed_ms(start) / count;

  start = Clock::now();
  for (const auto& p : photos) {
    if (auto written = tovanel::write_thumbnail_file(p, ours_out / p.filename()); !written) {
      std::fprintf(stderr, "thumbnail failed: %s\n", written.error().c_str());
      return 1;
    }
  }
  const double ours_ms = elapsed_ms(start) / count;

  const double ratio = ours_ms / anchor_ms;
  std::printf("write_thumbnail_file mean: %.1f ms per photo\n", ours_ms);
  std::printf("vipsthumbnail mean:        %.1f ms per photo\n", anchor_ms);
  std::printf("time ratio: %.2f (target <= 1.50) %s\n", ratio, ratio <= 1.5 ? "ok" : "MISSED");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
