// "Change wallpaper now" as the program runs it: the saved-selection job of a
// guest whose folder of phone-sized JPEGs (4032 x 3024, grainy) is added and
// selected, on a desktop kept in memory, each run in a fresh process over a
// fresh copy of the same data folder. Its floor is the same renders (each
// photo once per monitor size, as the job renders it; a second monitor of one
// size gets a copy) made by render_driver, one process per render, as many at
// once as the job's pool is wide. Two layouts: 20 photos on two 1920x1080
// monitors, and 50 photos on monitors of 3840x2160, 2560x1440 and 1080x1920.
// The job is timed from its call to its reply, in a process started before;
// its peak memory is that process's highest resident size. Job and floor
// alternate over the repeats; each prints its CPU and wall time, minimum and
// median, then the job's peak memory and the wall time ratio.
//
//   wallpaper_job_bench [repeats]     (at least 5; 5 when not given)
//   wallpaper_job_bench --photos DIR  (writes the 50 photos into DIR and leaves)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "auth/sign_in.hpp"
#include "bench_photo.hpp"
#include "child_run.hpp"
#include "common/budgeted_tasks.hpp"
#include "fakes/test_app.hpp"
#include "imaging/vips_runtime.hpp"
#include "local_folder/local_folder_groups.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"
#include "wallpaper/selection_commands.hpp"
#include "wallpaper/wallpaper_job.hpp"
#include "wallpaper/wallpaper_work_limits.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tovanel;
using tovanel::bench::CostSeries;

constexpr int kPhotoWidth = 4032;
constexpr int kPhotoHeight = 3024;
constexpr double kTargetRatio = 1.5;
constexpr double kMemoryLimitMiB = 400;

struct Layout {
  const char* name;
  int photos;
  std::vector<NativeMonitor> monitors;
};

double ms(const timeval& t) {
  return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// "1920x1080,1920x1080" for the child's command line, and back.
std::string monitor_text(const std::vector<NativeMonitor>& monitors) {
  std::vector<std::string> sizes;
  for (const auto& monitor : monitors)
    sizes.push_back(fmt::format("{}x{}", monitor.width, monitor.height));
  return fmt::format("{}", fmt::join(sizes, ","));
}

// Side by side from the left, in the given order.
std::vector<NativeMonitor> monitors_of(const std::string& text) {
  std::vector<NativeMonitor> monitors;
  std::int32_t left = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    int width = 0;
    int height = 0;
    if (std::sscanf(text.substr(at, end - at).c_str(), "%dx%d", &width, &height) != 2) return {};
    NativeMonitor monitor{fmt::format("xrandr:BENCH-{}", monitors.size() + 1), left, 0, width,
                          height};
    monitor.outputs = {fmt::format("DP-{}", monitors.size() + 1)};
    monitor.primary = monitors.empty();
    monitors.push_back(std::move(monitor));
    left += width;
    at = end + 1;
  }
  return monitors;
}

// The child's set-up, once per layout: a guest, the folder added as a local
// group, every photo of it selected. Prints the database passphrase, which
// the job's processes need to open the copies of the data folder.
int prepare(const std::string& folder, const std::string& home) {
  testing::TestApp app;
  app.env.set("APPDATA", home);
  if (!enter_guest_mode(app.context)) return 1;
  auto group = add_local_folder_group(app.context, folder, "x");
  if (!group) return 1;
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return 1;
  auto photos = fetch_photo_page(app.database, *dirs, kGuestUserId, 0, kAllPhotosLimit,
                                 std::vector<std::string>{group->group_id});
  if (!photos) return 1;
  std::vector<std::string> ids;
  for (const auto& photo : photos->photos) ids.push_back(photo.photo_id);
  if (!save_group_selected_photos(app.context, group->group_id, ids, std::nullopt)) return 1;
  const auto passphrase = app.credentials.peek(kDatabasePassphraseAccount);
  if (!passphrase) return 1;
  std::printf("%s\n", passphrase->c_str());
  return 0;
}

// The pictures the job rendered, as its log tells them: one per photo and
// monitor size (a copy for another monitor of that size logs the same).
struct Rendered {
  std::size_t pictures = 0;
  std::set<std::string> modes;
};

std::string field(const std::string& line, std::string_view name) {
  const std::string key = " " + std::string(name) + "=";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  return line.substr(begin, line.find(' ', begin) - begin);
}

Rendered rendered_pictures(const fs::path& log) {
  Rendered rendered;
  std::set<std::tuple<std::string, std::string, std::string>> pictures;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("wallpaper_stage=render_start ") != std::string::npos) {
      rendered.modes.insert(field(line, "mode"));
    } else if (line.find("wallpaper_stage=render_completed ") != std::string::npos) {
      pictures.emplace(field(line, "photo_id"), field(line, "target_width"),
                       field(line, "target_height"));
    }
  }
  rendered.pictures = pictures.size();
  return rendered;
}

// One job over the prepared data folder at `home`, in this fresh process.
// Prints "cpu_ms wall_ms peak_bytes pictures skipped modes" of the job.
int run_job(const std::string& home, const std::string& passphrase, const std::string& layout) {
  testing::TestApp app;
  app.env.set("APPDATA", home);
  app.credentials.put(kDatabasePassphraseAccount, passphrase);
  if (!enter_guest_mode(app.context)) return 1;
  app.desktop.set_monitors(monitors_of(layout));
  const double cpu = process_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  const auto result = set_wallpaper(app.context, std::nullopt);
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double used = process_cpu_ms() - cpu;
  if (!result) {
    std::fprintf(stderr, "the job failed: %s\n", command_error_text(result.error()).c_str());
    return 1;
  }
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return 1;
  const Rendered rendered = rendered_pictures(dirs->logs / "wallpaper.log");
  std::printf("%.3f %.3f %ld %zu %zu %s\n", used, wall, tovanel::bench::peak_bytes(),
              rendered.pictures, result->skipped_images.size(),
              fmt::format("{}", fmt::join(rendered.modes, ",")).c_str());
  std::fflush(stdout);
  ::_exit(0);
}

struct JobRun {
  tovanel::bench::ProcessCost cost;
  std::size_t pictures = 0;
  std::size_t skipped = 0;
  std::string modes;
};

std::optional<JobRun> measure_job(const fs::path& prepared, const fs::path& home,
                                  const std::string& passphrase, const Layout& layout) {
  std::error_code error;
  fs::remove_all(home, error);
  fs::copy(prepared, home, fs::copy_options::recursive, error);
  if (error) return std::nullopt;
  std::string reply;
  const bool ran = tovanel::bench::run_self(
      {"--job", home.string(), passphrase, monitor_text(layout.monitors)}, reply);
  fs::remove_all(home, error);
  if (!ran) return std::nullopt;
  JobRun run;
  char modes[256] = {};
  if (std::sscanf(reply.c_str(), "%lf %lf %ld %zu %zu %255s", &run.cost.cpu_ms, &run.cost.wall_ms,
                  &run.cost.peak_bytes, &run.pictures, &run.skipped, modes) != 6) {
    return std::nullopt;
  }
  run.modes = modes;
  return run;
}

// The floor's renders: `driver` with each argument list, at most `width` at
// once; the wall time of them all and the CPU time of every process.
std::optional<tovanel::bench::ProcessCost> run_floor(
    const fs::path& driver, const std::vector<std::vector<std::string>>& renders,
    std::size_t width) {
  std::vector<std::string> env;
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  tovanel::bench::ProcessCost cost;
  bool failed = false;
  std::size_t next = 0;
  std::size_t running = 0;
  const auto start = std::chrono::steady_clock::now();
  while (next < renders.size() || running > 0) {
    while (!failed && running < width && next < renders.size()) {
      std::vector<std::string> argv{driver.string()};
      argv.insert(argv.end(), renders[next].begin(), renders[next].end());
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        failed = true;
        break;
      }
      ++next;
      ++running;
    }
    if (running == 0) break;
    int status = 0;
    rusage usage{};
    if (::wait4(-1, &status, 0, &usage) < 0) {
      failed = true;
      break;
    }
    --running;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    cost.cpu_ms += ms(usage.ru_utime) + ms(usage.ru_stime);
    cost.peak_bytes = std::max(cost.peak_bytes, usage.ru_maxrss * 1024L);
  }
  cost.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return std::nullopt;
  return cost;
}

// Each photo once per distinct monitor size, in the job's order: monitor by
// monitor, photo by photo.
std::vector<std::vector<std::string>> floor_renders(const std::vector<fs::path>& photos,
                                                    const Layout& layout, const fs::path& out) {
  std::vector<std::vector<std::string>> renders;
  std::set<std::pair<int, int>> sizes;
  for (const auto& monitor : layout.monitors) {
    if (!sizes.emplace(monitor.width, monitor.height).second) continue;
    for (std::size_t i = 0; i < photos.size(); ++i) {
      renders.push_back({"--render", photos[i].string(), std::to_string(monitor.width),
                         std::to_string(monitor.height),
                         (out / std::to_string(renders.size())).string()});
    }
  }
  return renders;
}

fs::path driver_path() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path() / "render_driver";
}

bool make_photos(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const fs::path path = folder / fmt::format("IMG_{:04}.jpg", i + 1);
    if (fs::exists(path)) continue;
    if (!tovanel::bench::make_photo(path, tovanel::bench::kCameraGrain, i, kPhotoWidth,
                                    kPhotoHeight)) {
      std::fprintf(stderr, "could not make the test photo: %s\n", take_vips_error().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--prepare") return prepare(argv[2], argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--job") return run_job(argv[2], argv[3], argv[4]);
  const bool photos_only = argc == 3 && std::string(argv[1]) == "--photos";
  const int repeats = argc > 1 && !photos_only ? std::max(5, std::atoi(argv[1])) : 5;
  if (auto started = ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const std::vector<Layout> layouts{
      {"20 photos on two 1920x1080 monitors", 20, monitors_of("1920x1080,1920x1080")},
      {"50 photos on 3840x2160, 2560x1440 and 1080x1920", 50,
       monitors_of("3840x2160,2560x1440,1080x1920")},
  };
  const int most_photos = 50;
  const fs::path scratch = photos_only ? fs::path(argv[2])
                                       : fs::temp_directory_path() /
                                             ("wallpaper_job_bench-" + std::to_string(::getpid()));
  const fs::path all_photos = photos_only ? scratch : scratch / "photos";
  if (!make_photos(all_photos, most_photos)) return 1;
  if (photos_only) return 0;
  const fs::path driver = driver_path();
  if (!fs::is_regular_file(driver)) {
    std::fprintf(stderr, "the driver %s is missing (build the wallpaper_job_bench target)\n",
                 driver.c_str());
    return 1;
  }

  // Each layout's own folder of the first photos, its data folder prepared once.
  struct Prepared {
    std::vector<fs::path> photos;
    fs::path home;
    std::string passphrase;
    std::vector<std::vector<std::string>> floor;
    CostSeries job;
    CostSeries floor_costs;
  };
  std::vector<Prepared> prepared(layouts.size());
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    Prepared& p = prepared[l];
    const fs::path folder = scratch / fmt::format("Pictures-{}", l + 1);
    fs::create_directories(folder);
    for (int i = 0; i < layouts[l].photos; ++i) {
      const fs::path name = fmt::format("IMG_{:04}.jpg", i + 1);
      fs::create_hard_link(all_photos / name, folder / name);
      p.photos.push_back(folder / name);
    }
    p.home = scratch / fmt::format("home-{}", l + 1);
    std::string reply;
    if (!tovanel::bench::run_self({"--prepare", folder.string(), p.home.string()}, reply) ||
        reply.empty()) {
      std::fprintf(stderr, "could not prepare the guest's folder\n");
      return 1;
    }
    p.passphrase = reply.substr(0, reply.find('\n'));
    p.floor = floor_renders(p.photos, layouts[l], scratch / "floor");
  }

  const std::size_t width = wallpaper_work_limits().width;
  std::printf("photos: %dx%d grainy JPEGs (%ju bytes each, about); %u cores, %zu renders at once\n",
              kPhotoWidth, kPhotoHeight,
              static_cast<std::uintmax_t>(fs::file_size(prepared[0].photos[0])),
              std::thread::hardware_concurrency(), width);
  std::printf("load average before: %s\n", tovanel::bench::load_average().c_str());
  std::vector<std::string> modes(layouts.size());
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t l = 0; l < layouts.size(); ++l) {
      Prepared& p = prepared[l];
      // The two take turns at going first.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (r % 2 == 0)) {
          const auto run = measure_job(p.home, scratch / "home-run", p.passphrase, layouts[l]);
          if (!run) {
            std::fprintf(stderr, "the job failed (%s)\n", layouts[l].name);
            return 1;
          }
          if (run->pictures != p.floor.size() || run->skipped != 0) {
            std::fprintf(stderr, "the job made %zu pictures, skipped %zu; the floor makes %zu\n",
                         run->pictures, run->skipped, p.floor.size());
            return 1;
          }
          modes[l] = run->modes;
          p.job.add(run->cost);
        } else {
          const auto cost = run_floor(driver, p.floor, width);
          std::error_code ignored;
          fs::remove_all(scratch / "floor", ignored);
          if (!cost) {
            std::fprintf(stderr, "a floor render failed (%s)\n", layouts[l].name);
            return 1;
          }
          p.floor_costs.add(*cost);
        }
      }
    }
  }
  std::printf("load average after:  %s; %d repeats, interleaved\n",
              tovanel::bench::load_average().c_str(), repeats);
  using tovanel::bench::median_of;
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    const Prepared& p = prepared[l];
    const Layout& layout = layouts[l];
    std::set<std::string> sizes;
    for (const auto& monitor : layout.monitors)
      sizes.insert(fmt::format("{}x{}", monitor.width, monitor.height));
    std::printf("\n%s (%s)\n", layout.name, monitor_text(layout.monitors).c_str());
    const std::size_t copies =
        static_cast<std::size_t>(layout.photos) * layout.monitors.size() - p.floor.size();
    std::printf(
        "  both make the same %zu renders: each photo once at %s (fit mode %s); the job also "
        "copies %zu of them for the monitors whose size was rendered already\n",
        p.floor.size(), fmt::format("{}", fmt::join(sizes, ", ")).c_str(), modes[l].c_str(),
        copies);
    tovanel::bench::print_costs("  the job (set_wallpaper, guest folder)", p.job);
    tovanel::bench::print_costs("  the floor (render_driver processes)", p.floor_costs);
    std::printf("  job peak memory: median %.1f MiB, most %.1f MiB (limit %.0f MiB)%s\n",
                median_of(p.job.peak_bytes) / 1048576.0,
                *std::max_element(p.job.peak_bytes.begin(), p.job.peak_bytes.end()) / 1048576.0,
                kMemoryLimitMiB,
                *std::max_element(p.job.peak_bytes.begin(), p.job.peak_bytes.end()) / 1048576.0 <
                        kMemoryLimitMiB
                    ? ""
                    : " MISSED");
    std::printf("  CPU ratio job / floor: %.2f\n",
                median_of(p.job.cpu_ms) / median_of(p.floor_costs.cpu_ms));
    tovanel::bench::print_ratio(median_of(p.job.wall_ms) / median_of(p.floor_costs.wall_ms),
                                "<=", kTargetRatio,
                                fmt::format("job / floor, wall time, {}", layout.name).c_str());
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
