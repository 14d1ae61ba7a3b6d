/*
 * Plays the window system for tests: windows sit in a map, their labels in a second list in order
 * of creation, and one mutex guards both along with the recorded calls. A call on a named window
 * goes through window_op, which has record log the line and look up a configured failure, then
 * finds the window; the caller changes it only if that worked. Set-up calls store answers and
 * failures for later calls and leave no line. The two helpers take the held lock as an argument
 * and do not lock themselves, so a public method must not be called while the mutex is held.
 * Emitting an event wakes threads blocked in wait_for_events.
 */
#include "fakes/recording_shell.hpp"
#include "common/result.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tovanel::testing {

void RecordingShell::add_window(WindowConfig config) {
  Lock lock(mutex_);
  // Copied out first, because config is moved into the map below.
  const std::string label = config.label;
  const bool visible = config.visible;
  // A label added again replaces the window but keeps its place, so window_labels does not list it
  // twice.
  if (!windows_.contains(label)) window_order_.push_back(label);
  windows_[label] = Window{std::move(config), visible, false};
}

void RecordingShell::fail(std::string operation, std::string message) {
  Lock lock(mutex_);
  // record tests for the entry, not its text, so an empty message here still makes the operation
  // fail.
  failures_[std::move(operation)] = std::move(message);
}

void RecordingShell::fail_window_build(std::string label, std::string message) {
  Lock lock(mutex_);
  // create_window fails whenever an entry exists, so ending the failure means erasing it, not
  // storing an empty text.
  if (message.empty()) {
    build_failures_.erase(label);
  } else {
    build_failures_[std::move(label)] = std::move(message);
  }
}

void RecordingShell::set_monitor(MonitorInfo monitor) {
  Lock lock(mutex_);
  monitor_ = std::move(monitor);
}

// Cuts both answers loose from monitor_. A primary of nullopt still fills the outer optional, so
// primary_monitor then answers that there is none instead of falling back.
void RecordingShell::set_monitors(std::vector<MonitorInfo> monitors,
                                  std::optional<MonitorInfo> primary) {
  Lock lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = std::move(primary);
}

void RecordingShell::queue_folder_choice(std::optional<std::string> choice) {
  Lock lock(mutex_);
  // A choice without a value uses up one turn: after "/a", nullopt and "/b", the second dialog
  // returns nothing and the third "/b".
  folder_choices_.push_back(std::move(choice));
}

void RecordingShell::queue_save_choice(std::optional<std::string> choice) {
  Lock lock(mutex_);
  save_choices_.push_back(std::move(choice));
}

std::vector<std::string> RecordingShell::log() const {
  Lock lock(mutex_);
  return log_;
}

std::vector<RecordingShell::Event> RecordingShell::events() const {
  Lock lock(mutex_);
  return events_;
}

std::vector<RecordingShell::Event> RecordingShell::events_named(std::string_view name) const {
  Lock lock(mutex_);
  std::vector<Event> named;
  for (const auto& event : events_) {
    if (event.name == name) named.push_back(event);
  }
  return named;
}

std::optional<RecordingShell::Window> RecordingShell::window(std::string_view label) const {
  Lock lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  // A copy, so it stays valid after the lock is released but does not follow later changes.
  return it->second;
}

std::vector<FileDialogRequest> RecordingShell::save_requests() const {
  Lock lock(mutex_);
  return save_requests_;
}

// Events kept so far stay readable. wait_for_events counts kept events, so later ones do not bring
// it closer to its count.
void RecordingShell::stop_keeping_events() {
  Lock lock(mutex_);
  keeps_events_ = false;
}

std::size_t RecordingShell::events_emitted() const {
  Lock lock(mutex_);
  return events_emitted_;
}

std::optional<int> RecordingShell::exit_code() const {
  Lock lock(mutex_);
  return exit_code_;
}

int RecordingShell::restarts() const {
  Lock lock(mutex_);
  return restarts_;
}

bool RecordingShell::wait_for_events(std::string_view name, std::size_t count,
                                     std::chrono::milliseconds guard) const {
  Lock lock(mutex_);
  // The condition is tested before sleeping, so events that came earlier count and a wait already
  // met returns at once. Sleeping releases the mutex, which lets emit_event in.
  return changed_.wait_for(lock, guard, [&] {
    return static_cast<std::size_t>(std::count_if(
               events_.begin(), events_.end(), [&](auto& e) { return e.name == name; })) >= count;
  });
}

// Logs first and looks for a failure second, so a call that is told to fail still shows in the
// log. The unused lock parameter makes callers prove that they hold the mutex.
std::optional<std::string> RecordingShell::record(const Lock&, std::string_view operation,
                                                  std::string_view detail) {
  log_.push_back(detail.empty() ? std::string(operation) : fmt::format("{} {}", operation, detail));
  changed_.notify_all();
  const auto failure = failures_.find(operation);
  if (failure == failures_.end()) return std::nullopt;
  return failure->second;
}

// A configured failure wins over a missing window. The returned pointer leads into windows_, so
// use it only under the same lock and not after the window is erased.
Result<RecordingShell::Window*, std::string> RecordingShell::window_op(const Lock& lock,
                                                                       std::string_view operation,
                                                                       std::string_view label,
                                                                       std::string_view detail) {
  // Label "main" with detail "10,20 300x200" gives "main 10,20 300x200"; without a detail there is
  // no trailing space.
  const std::string line =
      detail.empty() ? std::string(label) : fmt::format("{} {}", label, detail);
  if (auto failure = record(lock, operation, line)) return std::unexpected(*failure);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(fmt::format("window not found: {}", label));
  return &it->second;
}

void RecordingShell::emit_event(std::string_view event, std::string json_payload) {
  Lock lock(mutex_);
  ++events_emitted_;
  if (!keeps_events_) return;
  // The log line copies the payload before the next line moves it. The failure record may return
  // is dropped, as this method has no way to report one.
  record(lock, "emit_event", fmt::format("{} {}", event, json_payload));
  events_.push_back(Event{std::string(event), std::move(json_payload)});
  changed_.notify_all();
}

// Refuses in a fixed order: a failure set for the operation, then one set for this label, then a
// label already in use. Unlike add_window, it does not replace an existing window.
Result<void, std::string> RecordingShell::create_window(const WindowConfig& config) {
  Lock lock(mutex_);
  if (auto failure = record(lock, "create_window", config.label)) {
    return std::unexpected(*failure);
  }
  if (const auto failure = build_failures_.find(config.label); failure != build_failures_.end()) {
    return std::unexpected(failure->second);
  }
  if (windows_.contains(config.label)) {
    return std::unexpected(fmt::format("a window labelled {} already exists", config.label));
  }
  // The order list and the map change together, and only after every refusal is past, so a failed
  // creation leaves no trace but its log line.
  window_order_.push_back(config.label);
  windows_[config.label] = Window{config, config.visible, false};
  return {};
}

// A plain query that leaves no line in the log.
bool RecordingShell::has_window(std::string_view label) {
  Lock lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> RecordingShell::window_labels() {
  Lock lock(mutex_);
  // The map sorts by label, so the order of creation has to come from this list.
  return window_order_;
}

Result<void, std::string> RecordingShell::show_window(std::string_view label) {
  Lock lock(mutex_);
  auto window = window_op(lock, "show_window", label, "");
  if (!window) return std::unexpected(window.error());
  (*window)->visible = true;
  return {};
}

// Hiding also takes the focus away, and no other window receives it.
Result<void, std::string> RecordingShell::hide_window(std::string_view label) {
  Lock lock(mutex_);
  auto window = window_op(lock, "hide_window", label, "");
  if (!window) return std::unexpected(window.error());
  (*window)->visible = false;
  (*window)->focused = false;
  return {};
}

Result<void, std::string> RecordingShell::focus_window(std::string_view label) {
  Lock lock(mutex_);
  auto window = window_op(lock, "focus_window", label, "");
  if (!window) return std::unexpected(window.error());
  // Clearing the others first keeps at most one window focused. A call that failed above leaves
  // the focus where it was. Visibility is not checked, so a hidden window can take the focus.
  for (auto& [name, other] : windows_) other.focused = false;
  (*window)->focused = true;
  return {};
}

Result<void, std::string> RecordingShell::destroy_window(std::string_view label) {
  Lock lock(mutex_);
  auto window = window_op(lock, "destroy_window", label, "");
  if (!window) return std::unexpected(window.error());
  // window_op found the label under this same lock, so find cannot return end() here. The pointer
  // in window dangles from this line on.
  windows_.erase(windows_.find(label));
  std::erase(window_order_, std::string(label));
  return {};
}

// The new size goes into the stored config as well as the log, so window() shows it.
Result<void, std::string> RecordingShell::set_window_size(std::string_view label, double width,
                                                          double height) {
  Lock lock(mutex_);
  auto window = window_op(lock, "set_window_size", label, fmt::format("{}x{}", width, height));
  if (!window) return std::unexpected(window.error());
  (*window)->config.width = width;
  (*window)->config.height = height;
  return {};
}

Result<void, std::string> RecordingShell::set_window_rect(std::string_view label,
                                                          PhysicalRect rect) {
  Lock lock(mutex_);
  // The rectangle is only logged, for example "set_window_rect main 10,20 300x200"; the stored
  // config keeps its size.
  auto window = window_op(lock, "set_window_rect", label,
                          fmt::format("{},{} {}x{}", rect.x, rect.y, rect.width, rect.height));
  if (!window) return std::unexpected(window.error());
  return {};
}

Result<void, std::string> RecordingShell::cover_monitor(std::string_view label,
                                                        PhysicalRect monitor,
                                                        std::string_view output) {
  Lock lock(mutex_);
  auto window = window_op(lock, "cover_monitor", label,
                          fmt::format("{},{} {}x{} on {}", monitor.x, monitor.y, monitor.width,
                                      monitor.height, output));
  if (!window) return std::unexpected(window.error());
  return {};
}

Result<void, std::string> RecordingShell::center_window(std::string_view label) {
  Lock lock(mutex_);
  auto window = window_op(lock, "center_window", label, "");
  if (!window) return std::unexpected(window.error());
  return {};
}

// The label must exist, but the answer is the same monitor for each window and ignores
// set_monitors.
Result<MonitorInfo, std::string> RecordingShell::current_monitor(std::string_view label) {
  Lock lock(mutex_);
  auto window = window_op(lock, "current_monitor", label, "");
  if (!window) return std::unexpected(window.error());
  return monitor_;
}

Result<std::vector<MonitorInfo>, std::string> RecordingShell::monitors() {
  Lock lock(mutex_);
  if (auto failure = record(lock, "monitors", "")) return std::unexpected(*failure);
  // An empty list given to set_monitors is returned as empty; the single monitor is used only when
  // none was set.
  return monitors_ ? *monitors_ : std::vector<MonitorInfo>{monitor_};
}

Result<std::optional<MonitorInfo>, std::string> RecordingShell::primary_monitor() {
  Lock lock(mutex_);
  if (auto failure = record(lock, "primary_monitor", "")) return std::unexpected(*failure);
  return primary_ ? *primary_ : std::optional<MonitorInfo>(monitor_);
}

Result<void, std::string> RecordingShell::eval_script(std::string_view label, std::string script) {
  Lock lock(mutex_);
  // The script is not run; its text becomes part of the log line.
  auto window = window_op(lock, "eval_script", label, script);
  if (!window) return std::unexpected(window.error());
  return {};
}

Result<std::uint64_t, std::string> RecordingShell::listen_event(std::string_view label,
                                                                std::string_view event) {
  Lock lock(mutex_);
  auto window = window_op(lock, "listen_event", label, event);
  if (!window) return std::unexpected(window.error());
  // Reached only on success, so a failed call uses up no id.
  return next_listener_++;
}

Result<void, std::string> RecordingShell::unlisten_event(std::string_view label,
                                                         std::string_view event, std::uint64_t id) {
  Lock lock(mutex_);
  // The id is logged as given and not compared with those listen_event handed out.
  auto window = window_op(lock, "unlisten_event", label, fmt::format("{} {}", event, id));
  if (!window) return std::unexpected(window.error());
  return {};
}

// Nothing is returned, so with a configured failure or an unknown label the call is logged and the
// windows stay as they are.
void RecordingShell::close_window(std::string_view label) {
  Lock lock(mutex_);
  if (window_op(lock, "close_window", label, "")) {
    windows_.erase(windows_.find(label));
    std::erase(window_order_, std::string(label));
  }
}

void RecordingShell::prepare_window(std::string_view label) {
  Lock lock(mutex_);
  (void)window_op(lock, "prepare_window", label, "");
}

// Removes the window as close_window does, but under its own name in the log and for fail().
void RecordingShell::end_window(std::string_view label) {
  Lock lock(mutex_);
  if (window_op(lock, "end_window", label, "")) {
    windows_.erase(windows_.find(label));
    std::erase(window_order_, std::string(label));
  }
}

std::optional<std::string> RecordingShell::pick_folder(const FileDialogRequest& request) {
  Lock lock(mutex_);
  record(lock, "pick_folder",
         fmt::format("{} | owner {}", request.title, request.owner.value_or("-")));
  if (folder_choices_.empty()) return std::nullopt;
  auto choice = std::move(folder_choices_.front());
  folder_choices_.pop_front();
  return choice;
}

std::optional<std::string> RecordingShell::pick_save_file(const FileDialogRequest& request) {
  Lock lock(mutex_);
  // A filter named "Images" with the extensions png and jpg becomes "Images: png,jpg".
  const std::string filter =
      request.filter
          ? fmt::format("{}: {}", request.filter->name, fmt::join(request.filter->extensions, ","))
          : "-";
  record(lock, "pick_save_file",
         fmt::format("{} | {} | {} | owner {}", request.title, request.default_name, filter,
                     request.owner.value_or("-")));
  // Kept before the queue is looked at, so a dialog that gets no answer is counted too.
  save_requests_.push_back(request);
  if (save_choices_.empty()) return std::nullopt;
  auto choice = std::move(save_choices_.front());
  save_choices_.pop_front();
  return choice;
}

// Returns to the caller like any other method; a second call overwrites the code.
void RecordingShell::exit(int code) {
  Lock lock(mutex_);
  record(lock, "exit", std::to_string(code));
  exit_code_ = code;
}

void RecordingShell::restart() {
  Lock lock(mutex_);
  record(lock, "restart", "");
  ++restarts_;
}

}  // namespace tovanel::testing
