#pragma once
// The viewer's commands, and the opener for a file given at start or handed
// over by a second start. The pages' paths are path texts
// (common/local_path_text.hpp), the opener's are the file's own bytes.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "core/failure_log.hpp"
#include "core/viewer_opener.hpp"

namespace tovanel {

// Any existing regular file opens, whatever its name; an absent playlist is an
// empty one. The session is stored before the window is looked up, so the page
// reads the new one whether it loads now or hears "viewer-reload".
Result<void, CommandError> open_image_viewer(AppContext& app, std::string path,
                                             std::optional<std::vector<std::string>> playlist);

// The stored session as JSON, null before the first open.
Result<JsonText, CommandError> viewer_get_session(AppContext& app);

// The pictures of the file's folder; never empty.
std::vector<std::string> viewer_list_folder_images(AppContext& app, const std::string& path);

// A path the webview can draw: the file itself for the formats it knows, else
// its PNG display copy.
Result<std::string, CommandError> viewer_display_src(AppContext& app, std::string path);

// Opens an existing viewable file with an empty playlist, so the page steps
// through the file's folder.
Result<void, CommandError> open_viewer_for_path(Shell& shell, AppState& state,
                                                const std::string& path, const FailureLog& log);

class ViewerWindowOpener final : public ViewerOpener {
 public:
  ViewerWindowOpener(Shell& shell, AppState& state, FailureLog log)
      : shell_(shell), state_(state), log_(std::move(log)) {}
  // Neither caller has anyone to tell: what fails goes to the log.
  void open_viewer_for_path(const std::string& path) override;

 private:
  Shell& shell_;
  AppState& state_;
  FailureLog log_;
};

}  // namespace tovanel
