// Decodes a 24-megapixel JPEG with decode_image_file and with libjpeg-turbo's
// djpeg in the same run; prints the median times and the decoder's peak memory
// against the decoded pixel size.
//
//   decode_bench [runs]
//
// The peak is measured in a child run of this program (`--measure-peak file`),
// so that making the test photo does not count.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_photo.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_runtime.hpp"

// POSIX leaves the declaration of this variable to the program; `run` passes it on so that
// children inherit the whole environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using tovanel::bench::kPhotoHeight;
using tovanel::bench::kPhotoWidth;
using tovanel::bench::make_photo;

// Resident-set figures of this process, in bytes ("VmRSS" or "VmHWM").
long status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a key from matching a longer one that starts the same. stol skips the blanks
    // and stops at the unit: "VmRSS:   20480 kB" gives 20480 * 1024 = 20971520.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1)) * 1024;
  }
  return -1;
}

// Starts a program with an argument list, stdout to `out_fd` (or /dev/null).
bool run(const std::vector<std::string>& argv, int out_fd = -1) {
  std::vector<char*> args;
  // The pointers lead into the strings of `argv`, which outlive the spawn; the cast only suits
  // posix_spawn's signature, which does not write through them.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument must be a path to the program. It
  // returns an error number, and no child needs waiting for when that is not 0.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty; with an
// even count the upper middle value is taken.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int measure_peak(const char* file) {
  if (!tovanel::ensure_vips_started()) return 1;
  // The baseline is read once libvips is up, so its start-up memory is left out. VmHWM covers the
  // whole life of the process, which is why this has to run in a fresh one: an earlier, larger
  // peak would hide the decoder's.
  const long before = status_bytes("VmRSS");
  const auto image = tovanel::decode_image_file(file);
  if (!image) return 1;
  const long peak = status_bytes("VmHWM");
  std::printf("%ld %zu\n", peak - before, image->pixels.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before all other work, so that the child neither makes a photo of its own nor starts the
  // timing loop.
  if (argc == 3 && std::string(argv[1]) == "--measure-peak") return measure_peak(argv[2]);
  // atoi gives 0 for text that is no number, and the floor of 1 keeps `median` from indexing an
  // empty list.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("decode_bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path photo = folder / "photo.jpg";
  if (!make_photo(photo)) {
    std::fprintf(stderr, "could not make the test photo: %s\n", tovanel::take_vips_error().c_str());
    return 1;
  }
  std::printf("photo: %dx%d, %ju bytes\n", kPhotoWidth, kPhotoHeight,
              static_cast<std::uintmax_t>(fs::file_size(photo)));

  std::vector<double> ours, djpeg;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    // The decoded image lives until the end of the iteration, so freeing its pixels falls in
    // neither of the two timings.
    const auto image = tovanel::decode_image_file(photo);
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!image) {
      std::fprintf(stderr, "decode failed: %s\n", image.error().message.c_str());
      return 1;
    }
    start = Clock::now();
    // This timing includes starting the process and waiting for it, while decode_image_file is
    // timed inside this one.
    if (!run({"/usr/bin/djpeg", "-outfile", "/dev/null", photo.string()})) {
      std::fprintf(stderr, "djpeg failed\n");
      return 1;
    }
    djpeg.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double ratio = median(ours) / median(djpeg);
  std::printf("decode_image_file median: %.1f ms\n", median(ours));
  std::printf("djpeg median:             %.1f ms\n", median(djpeg));
  std::printf("time ratio: %.2f (target <= 1.30) %s\n", ratio, ratio <= 1.3 ? "ok" : "MISSED");

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 1;
  // `run` waits for the child to exit before anything is read. That works because the child prints
  // one short line, which fits in the pipe's buffer.
  const bool measured = run({"/proc/self/exe", "--measure-peak", photo.string()}, pipe_fds[1]);
  ::close(pipe_fds[1]);
  char buffer[128] = {};
  // With the parent's write end already closed, a child that printed nothing gives end of file
  // here instead of a wait without end. The last byte of the zeroed buffer is left alone, so
  // sscanf finds a terminated string.
  const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer - 1);
  ::close(pipe_fds[0]);
  long peak = 0;
  unsigned long pixels = 0;
  if (!measured || n <= 0 || std::sscanf(buffer, "%ld %lu", &peak, &pixels) != 2) {
    std::fprintf(stderr, "peak measurement failed\n");
    return 1;
  }
  // Growth over the baseline per byte of pixels: 90,000,000 bytes of growth for 72,000,000 bytes
  // of pixels would give 1.25, within the target.
  const double memory_ratio = static_cast<double>(peak) / static_cast<double>(pixels);
  std::printf("peak memory: %.1f MiB for %.1f MiB of pixels, ratio %.2f (target <= 1.50) %s\n",
              peak / 1048576.0, pixels / 1048576.0, memory_ratio,
              memory_ratio <= 1.5 ? "ok" : "MISSED");
  fs::remove_all(folder);
  return 0;
}
