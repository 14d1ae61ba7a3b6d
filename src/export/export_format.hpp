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

// The last component of `path` less its last dot and what follows; a name
// whose only dot leads it, or without a dot, is its own stem. "image" when
// the path has no last component or the stem is not UTF-8.
std::string export_stem(const std::filesystem::path& path);

// stem + "_edited." + extension: the name offered for an exported picture.
std::string edited_file_name(const std::filesystem::path& source, std::string_view extension);

}  // namespace tovanel
