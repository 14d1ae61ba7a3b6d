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
// A third run puts the 20 photos on a real desktop: the bare root window of
// an Xvfb screen with two RandR monitors of 1920x1080, in a session of its
// own (a session bus and dconf, so the GNOME background keys are written and
// read back), so that the apply is measured too. Each job also traces its
// wallpaper log as it is written and prints each phase's share of its time.
//
//   wallpaper_job_bench [repeats]     (at least 5; 5 when not given)
//   wallpaper_job_bench --photos DIR  (writes the 50 photos into DIR and leaves)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/desktop_log.hpp"
#include "auth/sign_in.hpp"
#include "bench_photo.hpp"
#include "child_run.hpp"
#include "common/budgeted_tasks.hpp"
#include "fakes/test_app.hpp"
#include "imaging/vips_runtime.hpp"
#include "local_folder/local_folder_groups.hpp"
#include "platform/desktop/desktop_facilities.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"
#include "support/desktop_session.hpp"
#include "support/dummy_display.hpp"
#include "support/x_server.hpp"
#include "wallpaper/selection_commands.hpp"
#include "wallpaper/wallpaper_job.hpp"
#include "wallpaper/wallpaper_work_limits.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tovanel;
using tovanel::bench::CostSeries;

constexpr int kPhotoWidth = 4032;
constexpr int kPhotoHeight = 3024;
constexpr double kTargetRatio = 1.3;
constexpr double kCpuTargetRatio = 1.15;
constexpr double kDesktopTargetRatio = 1.5;
constexpr double kMemoryLimitMiB = 400;

struct Layout {
  const char* name;
  int photos;
  std::vector<NativeMonitor> monitors;
  // Put on the Xvfb screen's root window instead of a desktop in memory.
  bool on_screen = false;
};

// The job's phases, each ending at the first line the log gets with its
// marker (the renders: the last render line after the plan's summary), so
// that together they cover the whole call.
struct Phase {
  const char* name;
  const char* marker;
  bool last = false;
};
const Phase kPhases[] = {
    {"rotation stop, selection", "wallpaper_stage=resolve_start "},
    {"resolve, photo analyses", "wallpaper_stage=resolve_completed "},
    {"plan", "wallpaper_stage=render_plan_summary "},
    {"renders (decodes, writes, copies)", "wallpaper_stage=render_", true},
    {"rendered rows", "wallpaper_stage=rendered_images_saved "},
    {"assignments", "wallpaper_stage=windows_apply_start "},
    {"apply to the desktop", "wallpaper_stage=windows_apply_completed "},
    {"monitor rows, rotation", "wallpaper_stage=rotation_state_saved "},
    {"state, settings", "wallpaper_applied ", true},
    {"events, lock screen", "wallpaper_job=completed "},
};
constexpr const char* kLastPhase = "rotation restart, reply";

// The wallpaper log's lines as they arrive, each with the time it came, by
// inotify, so that the watch costs nothing while the job writes nothing.
class LogTrace {
 public:
  explicit LogTrace(fs::path log) : log_(std::move(log)), start_(std::chrono::steady_clock::now()) {
    notify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify_ >= 0) {
      ::inotify_add_watch(notify_, log_.parent_path().c_str(), IN_MODIFY | IN_CREATE);
    }
    if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    watcher_ = std::thread([this] { watch(); });
  }
  LogTrace(const LogTrace&) = delete;
  LogTrace& operator=(const LogTrace&) = delete;
  ~LogTrace() { stop(); }

  // The lines and their times in ms from the start, once the job has ended.
  const std::vector<std::pair<double, std::string>>& stop() {
    if (watcher_.joinable()) {
      if (stop_[1] >= 0) [[maybe_unused]]
        auto wrote = ::write(stop_[1], "x", 1);
      watcher_.join();
      read_new(elapsed());
      for (const int fd : {notify_, stop_[0], stop_[1]})
        if (fd >= 0) ::close(fd);
    }
    return lines_;
  }

 private:
  double elapsed() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
  }

  void watch() {
    while (true) {
      pollfd fds[2] = {{notify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
      char events[4096];
      while (::read(notify_, events, sizeof events) > 0) {
      }
      read_new(elapsed());
    }
  }

  void read_new(double at) {
    std::ifstream file(log_, std::ios::binary);
    if (!file) return;
    file.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    offset_ += chunk.size();
    partial_ += chunk;
    std::size_t begin = 0;
    for (std::size_t end; (end = partial_.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
      const std::string line = partial_.substr(begin, end - begin);
      const std::size_t text = line.find("] ");
      lines_.emplace_back(at, text == std::string::npos ? line : line.substr(text + 2));
    }
    partial_.erase(0, begin);
  }

  fs::path log_;
  std::chrono::steady_clock::time_point start_;
  int notify_ = -1;
  int stop_[2] = {-1, -1};
  std::size_t offset_ = 0;
  std::string partial_;
  std::vector<std::pair<double, std::string>> lines_;
  std::thread watcher_;
};

// Each phase's time from the traced lines, the call's whole time last.
std::vector<double> phase_times(const std::vector<std::pair<double, std::string>>& lines,
                                double wall) {
  std::vector<double> times;
  double previous = 0;
  std::size_t from = 0;
  for (const Phase& phase : kPhases) {
    std::optional<std::size_t> found;
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (!lines[i].second.starts_with(phase.marker)) {
        if (found && !phase.last) break;
        continue;
      }
      found = i;
      if (!phase.last) break;
    }
    // A phase the run did not log (no render to make) takes no time.
    const double at = found ? lines[*found].first : previous;
    times.push_back(std::max(0.0, at - previous));
    previous = std::max(previous, at);
    if (found) from = *found + 1;
  }
  times.push_back(std::max(0.0, wall - previous));
  return times;
}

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

// The variables the child was started with, for a job on the session's
// desktop.
MapEnvironment environment_of_process() {
  MapEnvironment env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      env.set(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
  }
  return env;
}

// One job over the prepared data folder at `home`, in this fresh process, on
// the monitors of `layout` in memory or, for "screen", on the X display the
// environment names. Prints "cpu_ms wall_ms peak_bytes pictures skipped
// modes" of the job, then a line of its phases' times.
int run_job(const std::string& home, const std::string& passphrase, const std::string& layout) {
  testing::TestApp app;
  const bool on_screen = layout == "screen";
  if (on_screen) app.env = environment_of_process();
  app.env.set("APPDATA", home);
  app.credentials.put(kDatabasePassphraseAccount, passphrase);
  if (!enter_guest_mode(app.context)) return 1;
  std::optional<DesktopFacilities> facilities;
  if (on_screen) {
    facilities.emplace(
        make_desktop_facilities(app.env, fs::path(home) / "desktop",
                                wallpaper_log_for_desktop(app.env, app.package, app.clock)));
  } else {
    app.desktop.set_monitors(monitors_of(layout));
  }
  AppContext context = on_screen ? app.context_with({.desktop = facilities->wallpaper.get(),
                                                     .lock_screen = facilities->lock_screen.get()})
                                 : app.context;
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return 1;
  std::error_code ignored;
  fs::create_directories(dirs->logs, ignored);
  LogTrace trace(dirs->logs / "wallpaper.log");
  const double cpu = process_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  const auto result = set_wallpaper(context, std::nullopt);
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double used = process_cpu_ms() - cpu;
  const auto& lines = trace.stop();
  if (!result) {
    std::fprintf(stderr, "the job failed: %s\n", text(result.error()).c_str());
    return 1;
  }
  const Rendered rendered = rendered_pictures(dirs->logs / "wallpaper.log");
  std::printf("%.3f %.3f %ld %zu %zu %s\n", used, wall, tovanel::bench::peak_bytes(),
              rendered.pictures, result->skipped_images.size(),
              fmt::format("{}", fmt::join(rendered.modes, ",")).c_str());
  std::vector<std::string> times;
  for (const double t : phase_times(lines, wall)) times.push_back(fmt::format("{:.3f}", t));
  std::printf("%s\n", fmt::format("{}", fmt::join(times, " ")).c_str());
  std::fflush(stdout);
  ::_exit(0);
}

struct JobRun {
  tovanel::bench::ProcessCost cost;
  std::size_t pictures = 0;
  std::size_t skipped = 0;
  std::string modes;
  std::vector<double> phases;
};

// This benchmark again with `arguments`, PATH and `environment` set.
bool run_self_with(std::vector<std::string> arguments, const std::vector<std::string>& environment,
                   std::string& output) {
  ProcessRequest request;
  request.program = "/proc/self/exe";
  request.arguments = std::move(arguments);
  request.timeout = std::chrono::minutes(5);
  request.capture_output = true;
  if (const char* path = std::getenv("PATH")) request.environment = {std::string("PATH=") + path};
  request.environment.insert(request.environment.end(), environment.begin(), environment.end());
  const auto ran = run_process(request);
  if (!ran || ran->exit_code != 0) return false;
  output = ran->output;
  return true;
}

std::optional<JobRun> measure_job(const fs::path& prepared, const fs::path& home,
                                  const std::string& passphrase, const Layout& layout,
                                  const std::vector<std::string>& session) {
  std::error_code error;
  fs::remove_all(home, error);
  fs::copy(prepared, home, fs::copy_options::recursive, error);
  if (error) return std::nullopt;
  std::string reply;
  const bool ran =
      run_self_with({"--job", home.string(), passphrase,
                     layout.on_screen ? std::string("screen") : monitor_text(layout.monitors)},
                    layout.on_screen ? session : std::vector<std::string>{}, reply);
  fs::remove_all(home, error);
  if (!ran) return std::nullopt;
  JobRun run;
  char modes[256] = {};
  if (std::sscanf(reply.c_str(), "%lf %lf %ld %zu %zu %255s", &run.cost.cpu_ms, &run.cost.wall_ms,
                  &run.cost.peak_bytes, &run.pictures, &run.skipped, modes) != 6) {
    return std::nullopt;
  }
  run.modes = modes;
  const std::size_t second = reply.find('\n');
  if (second == std::string::npos) return std::nullopt;
  std::istringstream phases(reply.substr(second + 1));
  for (double t = 0; phases >> t;) run.phases.push_back(t);
  if (run.phases.size() != std::size(kPhases) + 1) return std::nullopt;
  return run;
}

// The Xvfb screen of the desktop run: two 1920x1080 RandR monitors side by
// side, and a session on it. None, with the reason printed, when it cannot
// be had.
struct Screen {
  testing::XServer server;
  std::unique_ptr<testing::DesktopSession> session;
  std::vector<std::string> environment;
};

std::optional<Screen> start_screen() {
  Screen screen;
  try {
    screen.server = testing::start_x_server(
        [](const std::string& display) {
          return std::vector<std::string>{"/usr/bin/Xvfb", display,   "-displayfd",   "1",
                                          "-screen",       "0",       "3840x1080x24", "-nolisten",
                                          "tcp",           "-noreset"};
        },
        std::chrono::seconds(60));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "no Xvfb screen: %s\n", e.what());
    return std::nullopt;
  }
  const std::string& display = screen.server.name;
  if (testing::run_on_display(display, {"xrandr", "--setmonitor", "bench-left",
                                        "1920/508x1080/286+0+0", "screen"}) != 0 ||
      testing::run_on_display(display, {"xrandr", "--setmonitor", "bench-right",
                                        "1920/508x1080/286+1920+0", "none"}) != 0) {
    std::fprintf(stderr, "xrandr could not make the two monitors\n");
    return std::nullopt;
  }
  screen.session = std::make_unique<testing::DesktopSession>(display, "");
  if (screen.session->bus_address().empty()) {
    std::fprintf(stderr, "the session bus did not start\n");
    return std::nullopt;
  }
  for (const auto& [key, value] : screen.session->environment())
    screen.environment.push_back(key + "=" + value);
  return screen;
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
  std::vector<Layout> layouts{
      {"20 photos on two 1920x1080 monitors", 20, monitors_of("1920x1080,1920x1080")},
      {"50 photos on 3840x2160, 2560x1440 and 1080x1920", 50,
       monitors_of("3840x2160,2560x1440,1080x1920")},
  };
  std::optional<Screen> screen;
  if (!photos_only) screen = start_screen();
  if (screen) {
    layouts.push_back({"20 photos on the root window of Xvfb, two 1920x1080 monitors", 20,
                       monitors_of("1920x1080,1920x1080"), true});
  } else if (!photos_only) {
    std::printf("the run on a real desktop is left out\n");
  }
  const std::vector<std::string> session =
      screen ? screen->environment : std::vector<std::string>{};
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
    std::vector<std::vector<double>> phases;  // per phase, one time a run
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
  std::printf(
      "photos: %dx%d grainy JPEGs (%ju bytes each, about); %zu cores to run on, %zu renders at "
      "once\n",
      kPhotoWidth, kPhotoHeight, static_cast<std::uintmax_t>(fs::file_size(prepared[0].photos[0])),
      tovanel::usable_cores(), width);
  std::printf("load average before: %s\n", tovanel::bench::load_average().c_str());
  std::vector<std::string> modes(layouts.size());
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t l = 0; l < layouts.size(); ++l) {
      Prepared& p = prepared[l];
      // The two take turns at going first.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (r % 2 == 0)) {
          const auto run =
              measure_job(p.home, scratch / "home-run", p.passphrase, layouts[l], session);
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
          p.phases.resize(run->phases.size());
          for (std::size_t i = 0; i < run->phases.size(); ++i)
            p.phases[i].push_back(run->phases[i]);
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
    std::printf("  the job's phases, median ms and share of the median job:\n");
    const double whole = median_of(p.job.wall_ms);
    for (std::size_t i = 0; i < p.phases.size(); ++i) {
      const double t = median_of(p.phases[i]);
      std::printf("    %-36s %8.1f ms %5.1f %%\n",
                  i < std::size(kPhases) ? kPhases[i].name : kLastPhase, t,
                  whole > 0 ? 100.0 * t / whole : 0.0);
    }
    const double wall_ratio = median_of(p.job.wall_ms) / median_of(p.floor_costs.wall_ms);
    const double cpu_ratio = median_of(p.job.cpu_ms) / median_of(p.floor_costs.cpu_ms);
    if (layout.on_screen) {
      std::printf("  CPU ratio job / floor: %.2f\n", cpu_ratio);
      tovanel::bench::print_ratio(wall_ratio, "<=", kDesktopTargetRatio,
                                  fmt::format("job / floor, wall time, {}", layout.name).c_str());
    } else {
      tovanel::bench::print_ratio(cpu_ratio, "<=", kCpuTargetRatio,
                                  fmt::format("job / floor, CPU time, {}", layout.name).c_str());
      tovanel::bench::print_ratio(wall_ratio, "<=", kTargetRatio,
                                  fmt::format("job / floor, wall time, {}", layout.name).c_str());
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
