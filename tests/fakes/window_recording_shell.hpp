/*
 * Answers window requests from a plain list of labels and writes a line of text for each action
 * that goes through. Most window operations share one helper, which first checks that the label
 * exists and then records the verb and the label. Events, window creation, exit and restart are
 * recorded without that check. Sizes, rectangles and scripts are accepted but left out of the
 * record.
 */
#pragma once
// A Shell that keeps windows as labels and records what was asked of them.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "main/shell.hpp"

namespace tovanel::testing {

class WindowRecordingShell final : public Shell {
 public:
  std::vector<std::string> calls;  // "show main", "emit event payload", …
  std::vector<std::string> labels = {"main"};

  void emit_event(std::string_view event, std::string json_payload) override {
    record("emit " + std::string(event) + " " + json_payload);
  }
  // Does not look for an existing window: creating the same label twice lists it twice.
  std::expected<void, std::string> create_window(const WindowConfig& config) override {
    record("create " + config.label);
    labels.push_back(config.label);
    return {};
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return std::find(labels.begin(), labels.end(), label) != labels.end();
  }
  std::vector<std::string> window_labels() override { return labels; }
  std::expected<void, std::string> show_window(std::string_view label) override {
    return op("show", label);
  }
  std::expected<void, std::string> hide_window(std::string_view label) override {
    return op("hide", label);
  }
  std::expected<void, std::string> focus_window(std::string_view label) override {
    return op("focus", label);
  }
  // Leaves the label in the list, so has_window still finds it after a destroy.
  std::expected<void, std::string> destroy_window(std::string_view label) override {
    return op("destroy", label);
  }
  std::expected<void, std::string> set_window_size(std::string_view label, double,
                                                   double) override {
    return op("size", label);
  }
  std::expected<void, std::string> set_window_rect(std::string_view label, PhysicalRect) override {
    return op("rect", label);
  }
  std::expected<void, std::string> center_window(std::string_view label) override {
    return op("center", label);
  }
  // The same screen for any label, known or not, at scale 1.0 so that physical and logical sizes
  // agree.
  std::expected<MonitorInfo, std::string> current_monitor(std::string_view) override {
    return MonitorInfo{"screen", 0, 0, 1920, 1080, 1.0};
  }
  std::expected<void, std::string> eval_script(std::string_view label, std::string) override {
    return op("eval", label);
  }
  // No folder, as when the user closes the dialog without choosing.
  std::optional<std::string> pick_folder(std::string_view) override { return std::nullopt; }
  std::optional<std::string> pick_save_file(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  // The process goes on; exit(3) just leaves the line "exit 3".
  void exit(int code) override { record("exit " + std::to_string(code)); }
  void restart() override { record("restart"); }

  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex_);
    return calls;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(call));
  }
  // An unknown label gives an error and no record: showing "x" returns "window not found: x". The
  // mutex is not recursive, so has_window and record must each take it in turn; holding it here
  // would deadlock.
  std::expected<void, std::string> op(const char* name, std::string_view label) {
    if (!has_window(label)) return std::unexpected("window not found: " + std::string(label));
    record(std::string(name) + " " + std::string(label));
    return {};
  }
  std::mutex mutex_;
};

}  // namespace tovanel::testing
