#pragma once
// The viewer's export commands: a picture to another format, to an icon, or
// pictures to a PDF, each to the file the user picks in a save dialog. The
// pictures are named by the pages' path texts (common/local_path_text.hpp).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "export/export_config.hpp"

namespace tovanel {

inline constexpr const char* kViewerUnsupportedFormat = "VIEWER_UNSUPPORTED_FORMAT";
inline constexpr const char* kViewerExportCancelled = "VIEWER_EXPORT_CANCELLED";

// A save dialog with one filter of one extension, owned by the window
// "viewer" while it exists. Blocks until the user answers; none when
// cancelled.
std::optional<std::string> show_export_save_dialog(Shell& shell, std::string_view title,
                                                   std::string_view filter_name,
                                                   std::string_view extension,
                                                   std::string_view default_name);

// Checks the file, then the format, then asks for the target; replies the
// chosen path (not UTF-8 parts replaced by U+FFFD).
Result<std::string, CommandError> export_image(AppContext& app, std::string input_path,
                                               ExportConfig config, std::string dialog_title);

// An absent or null `sizes` asks for the default sizes.
Result<std::string, CommandError> export_ico(AppContext& app, std::string input_path,
                                             std::optional<std::vector<std::uint32_t>> sizes,
                                             std::string dialog_title);

// Only the first path is checked before the dialog; an empty list reports the
// empty path as not found.
Result<std::string, CommandError> export_pdf(AppContext& app, std::vector<std::string> input_paths,
                                             std::string dialog_title);

}  // namespace tovanel
