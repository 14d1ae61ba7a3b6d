#pragma once
// The viewer's session slot and its one window.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_state.hpp"
#include "core/failure_log.hpp"
#include "core/shell.hpp"
#include "model/viewer_session.hpp"

namespace tovanel {

inline constexpr const char* kViewerFileNotFound = "VIEWER_FILE_NOT_FOUND";
inline constexpr const char* kViewerWindowFailed = "VIEWER_WINDOW_FAILED";
inline constexpr const char* kViewerExportFailed = "VIEWER_EXPORT_FAILED";

inline constexpr std::string_view kViewerWindowLabel = "viewer";

// Replaces the stored session. With the lock poisoned the slot keeps what it
// had; the opener goes on regardless, so nothing is reported.
void store_viewer_session(AppState& state, std::string current_path,
                          std::vector<std::string> playlist);

// A copy of the stored session, none before the first open.
Result<std::optional<ViewerSession>, CommandError> read_viewer_session(AppState& state);

// The language of the in-memory settings; "" when its lock is poisoned.
std::string current_ui_language(AppState& state);

// The window "viewer" for a page in `language`.
WindowConfig viewer_window_config(std::string_view language);

// Builds the viewer window, or, while it exists, tells its page to read the
// session again ("viewer-reload") and brings it forward as it is; a window
// that would not come forward goes to `log`.
Result<void, CommandError> open_viewer_window(Shell& shell, std::string_view language,
                                              const FailureLog& log);

}  // namespace tovanel
