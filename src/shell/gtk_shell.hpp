#pragma once
// The webview shell on GTK 3 and WebKitGTK: windows by label, the app:// and
// asset:// schemes, the command bridge and events. Construct and run it on the
// program's main thread; every Shell method may be called from any thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_shell.hpp"
#include "common/result.hpp"

namespace tovanel {

class GtkShell final : public DesktopShell {
 public:
  GtkShell(const ApplicationContext& context, Opener& opener, const LocalFileScope& scope,
           ShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Opens the display; construct a shell only after this succeeded.
  static Result<void, std::string> init_toolkit();

  // Creates the configured main window, runs `on_ready` on the main loop, and
  // runs the loop until exit(). Returns the exit code.
  int run(CommandHandler& commands, std::function<void()> on_ready = {}) override;

  // Handles whatever the main loop has pending, without waiting. For callers
  // that drive the loop themselves.
  void run_pending_events();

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
  Result<std::uint64_t, std::string> listen_event(std::string_view label,
                                                  std::string_view event) override;
  Result<void, std::string> unlisten_event(std::string_view label, std::string_view event,
                                           std::uint64_t id) override;
  void close_window(std::string_view label) override;
  void end_window(std::string_view label) override;
  void prepare_window(std::string_view label) override;
  std::string app_version() override;
  std::optional<std::string> pick_folder(const FileDialogRequest& request) override;
  std::optional<std::string> pick_save_file(const FileDialogRequest& request) override;
  void exit(int code) override;
  void restart() override;

  // Runs `task` on the main loop and waits for it; inline when already there.
  // After the loop has ended the answer is "the shell has stopped".
  Result<void, std::string> run_on_main(std::function<Result<void, std::string>()> task);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovanel
