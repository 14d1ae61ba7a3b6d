/*
 * Narrows the language and the format to known values, builds one relative picture name from them,
 * and returns the first existing match, with the resource folder tried before the development
 * folder.
 */
#include "settings/guide_assets.hpp"

#include <system_error>

#include "common/json_text.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

Result<std::string, CommandError> guide_asset_path(
    std::string_view lang, std::string_view fmt,
    const std::optional<std::filesystem::path>& resource_folder,
    const std::optional<std::filesystem::path>& development_folder) {
  const std::string_view language =
      (lang == "en" || lang == "ko" || lang == "ja" || lang == "zh") ? lang : "en";
  const std::string_view format = fmt == "png" ? "png" : "webp";
  // Only the narrowed values go into the name: "fr" and "gif" give
  // "assets/images/quickstart_en.webp".
  const std::filesystem::path relative =
      "assets/images/quickstart_" + std::string(language) + "." + std::string(format);
  for (const auto& folder : {resource_folder, development_folder}) {
    if (!folder) continue;
    const auto candidate = *folder / relative;
    // With an error code, exists does not throw: a folder that cannot be examined counts as a miss
    // and the next one is tried.
    std::error_code error;
    // A folder of that name is accepted too: only existence is checked.
    if (std::filesystem::exists(candidate, error)) return utf8_lossy(candidate.string());
  }
  return std::unexpected(CommandError("GUIDE_ASSET_NOT_FOUND")
                             .with_param_str("lang", language)
                             .with_param_str("fmt", format));
}

}  // namespace tovanel
