#pragma once
// A Shell that keeps windows in memory and records every call, in order, as
// one line of text ("create_window main", "show_window main",
// "emit_event bootstrap_updated {...}"). Thread-safe, like the real shell.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "core/shell.hpp"

namespace tovanel::testing {

class RecordingShell final : public Shell {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };
  struct Window {
    WindowConfig config;
    bool visible = false;
    bool focused = false;
  };

  // --- set-up by the test (not recorded) ---
  // A window that exists before the code under test runs, as "main" does.
  void add_window(WindowConfig config);
  // Every later call of `operation` (a method name such as "show_window") fails
  // with `message`.
  void fail(std::string operation, std::string message);
  // Building the window `label` fails with `message`; an empty message ends that.
  void fail_window_build(std::string label, std::string message);
  void set_monitor(MonitorInfo monitor);
  // What monitors() and primary_monitor() answer; by default the one monitor
  // of set_monitor, which is also the primary.
  void set_monitors(std::vector<MonitorInfo> monitors, std::optional<MonitorInfo> primary);
  // From now on events are only counted, as a long run's would be that nobody
  // reads: the real shell hands them on and keeps nothing.
  void stop_keeping_events();
  // Answers of the next dialogs, in order; none when the queue is empty.
  void queue_folder_choice(std::optional<std::string> choice);
  void queue_save_choice(std::optional<std::string> choice);

  // --- what happened ---
  std::vector<std::string> log() const;
  std::vector<Event> events() const;
  std::vector<Event> events_named(std::string_view name) const;
  std::optional<Window> window(std::string_view label) const;
  // Every save dialog asked for, in order.
  std::vector<FileDialogRequest> save_requests() const;
  std::optional<int> exit_code() const;
  // Every event emitted, kept or not.
  std::size_t events_emitted() const;
  int restarts() const;
  // Waits until `count` events named `name` were emitted; false after `guard`.
  bool wait_for_events(std::string_view name, std::size_t count = 1,
                       std::chrono::milliseconds guard = std::chrono::seconds(60)) const;

  // --- Shell ---
  void emit_event(std::string_view event, std::string json_payload) override;
  Result<void, std::string> create_window(const WindowConfig& config) override;
  bool has_window(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  Result<void, std::string> show_window(std::string_view label) override;
  Result<void, std::string> hide_window(std::string_view label) override;
  Result<void, std::string> focus_window(std::string_view label) override;
  Result<void, std::string> destroy_window(std::string_view label) override;
  Result<void, std::string> set_window_size(std::string_view label, double width,
                                            double height) override;
  Result<void, std::string> set_window_rect(std::string_view label, PhysicalRect rect) override;
  Result<void, std::string> cover_monitor(std::string_view label, PhysicalRect monitor,
                                          std::string_view output) override;
  Result<void, std::string> center_window(std::string_view label) override;
  Result<MonitorInfo, std::string> current_monitor(std::string_view label) override;
  Result<std::vector<MonitorInfo>, std::string> monitors() override;
  Result<std::optional<MonitorInfo>, std::string> primary_monitor() override;
  Result<void, std::string> eval_script(std::string_view label, std::string script) override;
  // Ids count up from 1 across windows; logged as "listen_event <label> <event>".
  Result<std::uint64_t, std::string> listen_event(std::string_view label,
                                                  std::string_view event) override;
  Result<void, std::string> unlisten_event(std::string_view label, std::string_view event,
                                           std::uint64_t id) override;
  // Logged; close_window ends the window as end_window does.
  void close_window(std::string_view label) override;
  void end_window(std::string_view label) override;
  // Logged.
  void prepare_window(std::string_view label) override;
  std::string app_version() override { return "1.0.3"; }
  // Logged as "pick_folder <title> | owner <label>", "-" for no owner.
  std::optional<std::string> pick_folder(const FileDialogRequest& request) override;
  // Logged as "pick_save_file <title> | <default name> | <filter name>: <extensions,
  // comma-separated> | owner <label>", with "-" for no filter or no owner.
  std::optional<std::string> pick_save_file(const FileDialogRequest& request) override;
  void exit(int code) override;
  void restart() override;

 private:
  using Lock = std::unique_lock<std::mutex>;
  // Records the call; the configured failure of `operation`, if any.
  std::optional<std::string> record(const Lock& lock, std::string_view operation,
                                    std::string_view detail);
  // Records the call and finds the window: the failure text when it cannot.
  Result<Window*, std::string> window_op(const Lock& lock, std::string_view operation,
                                         std::string_view label, std::string_view detail);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> log_;
  std::vector<Event> events_;
  bool keeps_events_ = true;
  std::size_t events_emitted_ = 0;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::string> window_order_;
  std::map<std::string, std::string, std::less<>> failures_;
  std::map<std::string, std::string, std::less<>> build_failures_;
  MonitorInfo monitor_{"screen", 0, 0, 1920, 1080, 1.0};
  std::optional<std::vector<MonitorInfo>> monitors_;   // none: {monitor_}
  std::optional<std::optional<MonitorInfo>> primary_;  // none: monitor_
  std::deque<std::optional<std::string>> folder_choices_;
  std::deque<std::optional<std::string>> save_choices_;
  std::vector<FileDialogRequest> save_requests_;
  std::optional<int> exit_code_;
  int restarts_ = 0;
  std::uint64_t next_listener_ = 1;
};

}  // namespace tovanel::testing
