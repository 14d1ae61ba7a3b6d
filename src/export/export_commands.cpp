/*
 * Runs the three exports along one path: the page's path text becomes a native path, the input is
 * checked, and only then is the user asked for a target. `save_as` holds the shared second half,
 * which is dialog, write and error mapping, and takes the conversion itself as a callable, so each
 * command supplies its filter, its suggested name and its writer. File access uses the native
 * path, while the page's own text goes into the errors and the suggested name.
 */
#include "export/export_commands.hpp"

#include <filesystem>
#include <system_error>

#include "common/local_path_text.hpp"
#include "common/offered_file_name.hpp"
#include "common/utf8_text.hpp"
#include "export/export_format.hpp"
#include "export/icon_export.hpp"
#include "export/image_export.hpp"
#include "export/pdf_export.hpp"

namespace tovanel {

namespace {

// The viewer's own codes and window label: the two subsystems stand side by
// side and do not include each other.
constexpr const char* kViewerFileNotFound = "VIEWER_FILE_NOT_FOUND";
constexpr const char* kViewerExportFailed = "VIEWER_EXPORT_FAILED";
constexpr std::string_view kViewerWindow = "viewer";

// The error code overload keeps a failed lookup from throwing: a path that is missing or cannot be
// examined counts as no file, and so does a folder. A link to a regular file passes.
bool is_existing_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

CommandError file_not_found(const std::string& path) {
  return CommandError(kViewerFileNotFound).with_param("path", path);
}

// Carries a writer's own message as a parameter under one code, whichever of the three exports
// failed.
CommandError export_failed(std::string error) {
  return CommandError(kViewerExportFailed).with_param("error", std::move(error));
}

// Asks for the target, writes it with `write` and replies the chosen path.
template <class Write>
Result<std::string, CommandError> save_as(AppContext& app, std::string_view title,
                                          std::string_view filter_name, std::string_view extension,
                                          std::string_view default_name, Write write) {
  const auto chosen =
      show_export_save_dialog(app.shell, title, filter_name, extension, default_name);
  // `write` has not run yet, so cancelling converts nothing; it gets its own code, which lets the
  // page tell it from a failed write.
  if (!chosen) return std::unexpected(CommandError(kViewerExportCancelled));
  if (auto written = write(std::filesystem::path(*chosen)); !written) {
    return std::unexpected(export_failed(std::move(written.error())));
  }
  // Only the reply is made valid UTF-8; the write above used the path as chosen, so a name in
  // another encoding still reaches the picked file.
  return utf8_lossy(*chosen);
}

}  // namespace

std::optional<std::string> show_export_save_dialog(Shell& shell, std::string_view title,
                                                   std::string_view filter_name,
                                                   std::string_view extension,
                                                   std::string_view default_name) {
  FileDialogRequest request;
  request.title = std::string(title);
  request.default_name = std::string(default_name);
  request.filter = FileTypeFilter{std::string(filter_name), {std::string(extension)}};
  if (shell.has_window(kViewerWindow)) request.owner = std::string(kViewerWindow);
  return shell.pick_save_file(request);
}

Result<std::string, CommandError> export_image(AppContext& app, std::string input_path,
                                               ExportConfig config, std::string dialog_title) {
  const std::string input = native_local_path(input_path);
  if (!is_existing_file(input)) return std::unexpected(file_not_found(input_path));
  // Looked up before the dialog, so an unknown format fails without the user having picked a
  // target for nothing.
  const auto format = find_export_format(config.format);
  if (!format) {
    return std::unexpected(
        CommandError(kViewerUnsupportedFormat).with_param("format", config.format));
  }
  // The writer captures locals by reference, which holds because `save_as` calls it before
  // returning.
  return save_as(app, dialog_title, format->filter_name, format->extension,
                 edited_file_name(local_path_display(input_path), format->extension),
                 [&](const std::filesystem::path& output) {
                   return write_exported_image(input, output, format->encoding, config);
                 });
}

Result<std::string, CommandError> export_ico(AppContext& app, std::string input_path,
                                             std::optional<std::vector<std::uint32_t>> sizes,
                                             std::string dialog_title) {
  const std::string input = native_local_path(input_path);
  if (!is_existing_file(input)) return std::unexpected(file_not_found(input_path));
  const std::vector<std::uint32_t> normalized = normalize_icon_sizes(std::move(sizes));
  return save_as(app, dialog_title, "ICO", "ico",
                 offered_file_stem(local_path_display(input_path)) + ".ico",
                 [&](const std::filesystem::path& output) {
                   return write_ico_file(input, output, normalized);
                 });
}

Result<std::string, CommandError> export_pdf(AppContext& app, std::vector<std::string> input_paths,
                                             std::string dialog_title) {
  // Guards the `front()` calls below, which are undefined on an empty vector.
  if (input_paths.empty()) return std::unexpected(file_not_found(""));
  std::vector<std::string> inputs;
  for (const auto& text : input_paths) inputs.push_back(native_local_path(text));
  if (!is_existing_file(inputs.front())) {
    return std::unexpected(file_not_found(input_paths.front()));
  }
  // For several pictures the suggested name comes from the first one alone.
  return save_as(
      app, dialog_title, "PDF", "pdf",
      offered_file_stem(local_path_display(input_paths.front())) + ".pdf",
      [&](const std::filesystem::path& output) { return write_images_pdf(inputs, output); });
}

}  // namespace tovanel
