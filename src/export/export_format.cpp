/*
 * Looks up a format name in a small fixed table and builds the name offered for an edited copy of
 * a picture.
 */
#include "export/export_format.hpp"

#include <array>

#include "common/offered_file_name.hpp"
#include "common/unicode_case.hpp"

namespace tovanel {

namespace {

struct Named {
  std::string_view name;
  ExportFormat format;
};

// Keys must be lower case, as the lookup folds only its input. Aliases share one value, so "JPEG"
// yields extension "jpg" and "tif" yields "tiff".
constexpr std::array<Named, 6> kFormats = {{
    {"jpg", {ExportEncoding::Jpeg, "JPEG", "jpg"}},
    {"jpeg", {ExportEncoding::Jpeg, "JPEG", "jpg"}},
    {"png", {ExportEncoding::Png, "PNG", "png"}},
    {"webp", {ExportEncoding::Webp, "WebP", "webp"}},
    {"tif", {ExportEncoding::Tiff, "TIFF", "tiff"}},
    {"tiff", {ExportEncoding::Tiff, "TIFF", "tiff"}},
}};

}  // namespace

std::optional<ExportFormat> find_export_format(std::string_view format) {
  const std::string folded = ascii_lower(std::string(format));
  for (const auto& [name, found] : kFormats) {
    if (folded == name) return found;
  }
  return std::nullopt;
}

// The dot is added here, so `extension` comes without one.
std::string edited_file_name(const std::filesystem::path& source, std::string_view extension) {
  return offered_file_stem(source) + "_edited." + std::string(extension);
}

}  // namespace tovanel
