#include "platform/desktop/swaybg_wallpaper.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/process_run.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "common/write_all.hpp"
#include "platform/desktop/desktop_copies.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "platform/desktop/recorded_wallpaper.hpp"
#include "platform/desktop/root_window_record.hpp"

namespace tovanel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using MonitorPicture = std::pair<NativeMonitor, fs::path>;
// Not a prefix of the record's and the process's files, which the sweep of
// old copies would take too.
constexpr std::string_view kCopyPrefix = "swaybg-picture-";

// A process as /proc tells it: enough to know it is still the one started,
// and not another that got its id since.
struct ProcessIdentity {
  pid_t pid = 0;
  std::uint64_t start_ticks = 0;
};

// Its start time, while it runs (a process that ended but was not reaped yet
// counts as gone) under the name `name`.
std::optional<std::uint64_t> running_start_ticks(pid_t pid, std::string_view name) {
  // Through rdbuf, which turns a failed read into a stream state: a process
  // that ends between the open and the read fails it with ESRCH, and an
  // istreambuf_iterator would throw that out of the program.
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::ostringstream read;
  read << file.rdbuf();
  const std::string text = std::move(read).str();
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  if (std::string_view(text).substr(open + 1, close - open - 1) != name) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X") return std::nullopt;
  // Field 22 of the line; the state is field 3.
  std::string field;
  for (int at = 4; at <= 22 && fields >> field; ++at) {
  }
  try {
    return std::stoull(field);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<ProcessIdentity> read_identity(const fs::path& file) {
  std::ifstream in(file);
  ProcessIdentity identity;
  if (!(in >> identity.pid >> identity.start_ticks) || identity.pid <= 0) return std::nullopt;
  return identity;
}

Result<void, std::string> write_identity(const fs::path& file, const ProcessIdentity& identity) {
  auto pending = TRY(PendingFile::create(file.parent_path(), file.filename().string()));
  const std::string text =
      std::to_string(identity.pid) + " " + std::to_string(identity.start_ticks) + "\n";
  TRY(write_all(pending.fd(), text));
  return pending.commit(file);
}

bool still_running(const ProcessIdentity& identity, std::string_view name) {
  return running_start_ticks(identity.pid, name) == identity.start_ticks;
}

// Reaps `pid` if it is a child of this process that has ended; true when it
// has ended (or is not ours to wait for).
bool reap_if_ended(pid_t pid) {
  int status = 0;
  const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
  return reaped == pid || reaped < 0;
}

class SwaybgSession final : public MonitorWallpaperSession {
 public:
  using Show = std::function<Result<void, DesktopError>(const std::vector<MonitorPicture>&)>;
  SwaybgSession(const MonitorLister& lister, Show show) : lister_(lister), show_(std::move(show)) {}

  Result<std::vector<NativeMonitor>, DesktopError> monitors() override { return lister_(); }
  Result<void, std::string> set_wallpaper(const NativeMonitor& monitor,
                                          const fs::path& image) override {
    pictures_.emplace_back(monitor, image);
    return {};
  }
  Result<void, DesktopError> publish() override {
    if (pictures_.empty()) return {};
    return show_(pictures_);
  }

 private:
  const MonitorLister& lister_;
  Show show_;
  std::vector<MonitorPicture> pictures_;
};

}  // namespace

bool plain_sway_path(const fs::path& path) {
  const std::string& text = path.native();
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '+' || c == '-';
  });
}

std::vector<std::string> swaybg_arguments(
    const std::vector<std::pair<std::string, fs::path>>& pictures) {
  std::vector<std::string> arguments;
  for (const auto& [output, picture] : pictures) {
    arguments.insert(arguments.end(), {"-o", output, "-i", picture.string(), "-m", "fill"});
  }
  return arguments;
}

fs::path SwaybgWallpaper::record_file() const {
  return options_.state_folder / "swaybg-wallpaper.txt";
}

fs::path SwaybgWallpaper::process_file() const {
  return options_.state_folder / "swaybg-process.txt";
}

Result<std::vector<NativeMonitor>, DesktopError> SwaybgWallpaper::list_attached_monitors() {
  return options_.monitors();
}

Result<void, DesktopError> SwaybgWallpaper::show(const std::vector<MonitorPicture>& pictures) {
  const auto failed = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kPublishFailed), std::move(cause)});
  };
  auto monitors = TRY(options_.monitors());
  // What each attached monitor shows now, while the record is this
  // compositor's and the copy is there; the new pictures over it.
  std::map<std::string, std::string> shown;
  if (auto record = read_root_window_record(record_file());
      record && *record && (*record)->display == options_.session) {
    shown = (*record)->images;
  }
  std::map<std::string, std::string> images;
  for (const auto& monitor : monitors) {
    const auto earlier = shown.find(monitor.device_path);
    if (earlier != shown.end() && path_exists(earlier->second)) {
      images[monitor.device_path] = earlier->second;
    }
  }
  for (const auto& [monitor, picture] : pictures) {
    auto copy = copy_for_desktop(picture, options_.state_folder, kCopyPrefix);
    if (!copy) return std::unexpected(wallpaper_not_set(monitor, copy.error()));
    images[monitor.device_path] = copy->string();
  }
  std::vector<std::pair<std::string, fs::path>> per_output;
  for (const auto& monitor : monitors) {
    const auto image = images.find(monitor.device_path);
    if (image != images.end() && !monitor.outputs.empty()) {
      per_output.emplace_back(monitor.outputs.front(), image->second);
    }
  }

  auto drawn =
      options_.sway ? draw_with_sway(*options_.sway, per_output) : draw_with_swaybg(per_output);
  if (!drawn) return failed(drawn.error());
  std::set<std::string> keep;
  for (const auto& [device, image] : images) keep.insert(image);
  if (auto recorded =
          write_root_window_record(record_file(), RootWindowRecord{options_.session, 0, images});
      !recorded) {
    return failed(recorded.error());
  }
  remove_other_copies(options_.state_folder, kCopyPrefix, keep);
  return {};
}

Result<void, std::string> SwaybgWallpaper::draw_with_sway(
    const SwayIpc& sway, const std::vector<std::pair<std::string, fs::path>>& per_output) {
  for (const auto& [output, picture] : per_output) {
    if (!plain_sway_path(picture)) {
      return std::unexpected("sway cannot be handed the picture path " + picture.string());
    }
    // The output's name is the compositor's own; sway takes it as one word
    // only when it has no blank.
    if (output.find_first_of(" \t\"';,$`") != std::string::npos) {
      return std::unexpected("sway cannot be handed the output name " + output);
    }
    ProcessRequest request{sway.swaymsg,
                           {"-s", sway.socket, "output", output, "bg", picture.string(), "fill"},
                           options_.environment};
    request.timeout = std::chrono::seconds(20);
    request.capture_output = true;
    auto ran = run_process(request);
    if (!ran) return std::unexpected(ran.error().message);
    if (ran->exit_code != 0) {
      return std::unexpected("sway refused the background of " + output + ": " +
                             std::string(trim_unicode_space(ran->output + ran->errors)));
    }
  }
  return {};
}

Result<void, std::string> SwaybgWallpaper::draw_with_swaybg(
    const std::vector<std::pair<std::string, fs::path>>& per_output) {
  const std::string name = options_.program.filename().string();
  auto started = start_detached_process(
      {options_.program, swaybg_arguments(per_output), options_.environment});
  if (!started) return std::unexpected(started.error().message);
  const pid_t pid = *started;
  // One that cannot reach the compositor or read a picture ends at once.
  const auto deadline = std::chrono::steady_clock::now() + options_.settle;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return std::unexpected(name + " ended at once" +
                             (WIFEXITED(status)
                                  ? " with exit code " + std::to_string(WEXITSTATUS(status))
                                  : std::string()));
    }
    std::this_thread::sleep_for(50ms);
  }
  const auto ticks = running_start_ticks(pid, name);
  if (!ticks) {
    if (reap_if_ended(pid)) return std::unexpected(name + " ended at once");
    // Running, but not under its name (the kernel keeps 15 bytes of it): the
    // next change could not tell it from another process, so it does not stay.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(name + " does not run under its own name and was stopped");
  }
  // The one before goes only now that the new one draws.
  if (const auto before = read_identity(process_file()); before && still_running(*before, name)) {
    ::kill(before->pid, SIGTERM);
    for (int tries = 0; tries < 20 && !reap_if_ended(before->pid); ++tries) {
      std::this_thread::sleep_for(50ms);
    }
  }
  return write_identity(process_file(), {pid, *ticks});
}

Result<void, DesktopError> SwaybgWallpaper::apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments) {
  return tovanel::apply_monitor_wallpapers(
      assignments, [&]() -> Result<std::unique_ptr<MonitorWallpaperSession>, DesktopError> {
        return std::make_unique<SwaybgSession>(
            options_.monitors,
            [this](const std::vector<MonitorPicture>& pictures) { return show(pictures); });
      });
}

Result<std::optional<fs::path>, DesktopError> SwaybgWallpaper::current_wallpaper_path() {
  auto monitors = TRY(options_.monitors());
  return recorded_main_picture(monitors, record_file(), options_.session, [&] {
    if (options_.sway) return true;
    const auto running = read_identity(process_file());
    return running && still_running(*running, options_.program.filename().string());
  });
}

Result<void, DesktopError> SwaybgWallpaper::set_wallpaper_all_monitors(const fs::path& image) {
  if (!path_exists(image)) {
    return std::unexpected(DesktopError{std::string(kDesktopImageMissing) + image.string(), {}});
  }
  auto monitors = TRY(options_.monitors());
  if (monitors.empty()) {
    return std::unexpected(DesktopError{std::string(kNoAttachedMonitors), {}});
  }
  std::vector<MonitorPicture> pictures;
  for (const auto& monitor : monitors) pictures.emplace_back(monitor, image);
  return show(pictures);
}

}  // namespace tovanel
