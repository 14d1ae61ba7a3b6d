#include "viewer/viewer_window.hpp"

#include "core/page_language.hpp"

namespace tovanel {

void store_viewer_session(AppState& state, std::string current_path,
                          std::vector<std::string> playlist) {
  auto slot = state.viewer_session->lock();
  if (!slot) return;
  **slot = ViewerSession{std::move(current_path), std::move(playlist)};
}

Result<std::optional<ViewerSession>, CommandError> read_viewer_session(AppState& state) {
  auto slot = state.viewer_session->lock();
  if (!slot) {
    return std::unexpected(
        CommandError(kViewerExportFailed).with_param("error", "session lock poisoned"));
  }
  return **slot;
}

std::string current_ui_language(AppState& state) {
  auto bootstrap = state.bootstrap->lock();
  if (!bootstrap) return {};
  return (*bootstrap)->settings.language;
}

WindowConfig viewer_window_config(std::string_view language) {
  WindowConfig config;
  config.label = std::string(kViewerWindowLabel);
  config.url = "index.html?viewer=1" + page_language_query(language);
  // Until its page titles it in the page's language.
  config.title = "Myrtel";
  config.width = 1200;
  config.height = 860;
  config.min_width = 640;
  config.min_height = 480;
  return config;
}

Result<void, CommandError> open_viewer_window(Shell& shell, std::string_view language,
                                              const FailureLog& log) {
  if (shell.has_window(kViewerWindowLabel)) {
    // The page keeps its address, and so the language it was opened with.
    shell.emit_event("viewer-reload", "null");
    // The open still succeeds: the page shows the new session all the same.
    log_if_failed(log, "viewer window not raised", show_and_focus(shell, kViewerWindowLabel));
    return {};
  }
  if (auto created = shell.create_window(viewer_window_config(language)); !created) {
    return std::unexpected(CommandError(kViewerWindowFailed).with_param("error", created.error()));
  }
  // WebKitGTK binds no browser keys of its own (reload, find, print, developer
  // tools), so unlike other webviews there is nothing to switch off here.
  return {};
}

}  // namespace tovanel
