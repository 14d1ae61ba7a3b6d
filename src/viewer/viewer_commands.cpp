/*
 * Connects the viewer's commands to the stored session, the folder listing and the display copies.
 * Commands receive paths as text and pass them through native_local_path before they touch the
 * disk; native paths go back out through local_path_text. Opening stores the session first and
 * then opens the window, so the session is in place when viewer_get_session is called for it.
 */
#include "viewer/viewer_commands.hpp"

#include <filesystem>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/result.hpp"
#include "imaging/image_decoding.hpp"
#include "viewer/display_copy.hpp"
#include "viewer/folder_images.hpp"
#include "viewer/viewable.hpp"
#include "viewer/viewer_window.hpp"

namespace tovanel {

namespace {

bool is_existing_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

CommandError file_not_found(const std::string& path) {
  return CommandError(kViewerFileNotFound).with_param("path", path);
}

}  // namespace

Result<void, CommandError> open_image_viewer(AppContext& app, std::string path,
                                             std::optional<std::vector<std::string>> playlist) {
  // The error and the session keep the caller's text; the native form serves just this test.
  if (!is_existing_file(native_local_path(path))) return std::unexpected(file_not_found(path));
  store_viewer_session(app.state, std::move(path),
                       playlist ? std::move(*playlist) : std::vector<std::string>{});
  return open_viewer_window(app.shell, current_ui_language(app.state), app_log(app));
}

Result<JsonText, CommandError> viewer_get_session(AppContext& app) {
  auto session = TRY(read_viewer_session(app.state));
  // A failed read is an error, but having no stored session is an ordinary answer.
  if (!session) return JsonText{"null"};
  return JsonText{viewer_session_json(*session)};
}

std::vector<std::string> viewer_list_folder_images(AppContext&, const std::string& path) {
  std::vector<std::string> texts;
  for (const auto& found : list_folder_images(native_local_path(path))) {
    texts.push_back(local_path_text(found));
  }
  return texts;
}

Result<std::string, CommandError> viewer_display_src(AppContext& app, std::string path) {
  const std::string file = native_local_path(path);
  if (!is_existing_file(file)) return std::unexpected(file_not_found(path));
  // The caller's own text goes back, not the native form.
  if (webview_draws_itself(file)) return path;
  auto copy = make_viewer_preview(app, file, decode_image_file);
  if (!copy) {
    return std::unexpected(CommandError(kViewerExportFailed).with_param("error", copy.error()));
  }
  return std::move(*copy);
}

Result<void, CommandError> open_viewer_for_path(Shell& shell, AppState& state,
                                                const std::string& path, const FailureLog& log) {
  // Takes a native path, unlike open_image_viewer, and also asks for a viewable name, where that
  // one accepts any regular file.
  if (!is_viewable_image_file(path)) return std::unexpected(file_not_found(local_path_text(path)));
  store_viewer_session(state, local_path_text(path), {});
  return open_viewer_window(shell, current_ui_language(state), log);
}

void ViewerWindowOpener::open_viewer_for_path(const std::string& path) {
  auto opened = tovanel::open_viewer_for_path(shell_, state_, path, log_);
  // Nothing is returned to the caller, so the log line is the one trace of a failure here; an
  // empty log_ is skipped.
  if (!opened && log_) {
    log_("viewer not opened for " + local_path_text(path) + ": " + text(opened.error()));
  }
}

}  // namespace tovanel
