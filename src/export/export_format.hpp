#pragma once
// The formats a picture can be exported to, and the names offered for the
// exported files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

enum class ExportEncoding { Jpeg, Png, Webp, Tiff };

struct ExportFormat {
  ExportEncoding encoding;
  std::string_view filter_name;  // of the save dialog
  std::string_view extension;    // of the filter and the default name, without the dot
};

// "jpg" or "jpeg", "png", "webp", "tif" or "tiff", with ASCII A-Z folded to
// a-z and nothing else changed; none for any other text.
std::optional<ExportFormat> find_export_format(std::string_view format);

// offered_file_stem + "_edited." + extension: the name offered for an
// exported picture.
std::string edited_file_name(const std::filesystem::path& source, std::string_view extension);

}  // namespace tovanel
