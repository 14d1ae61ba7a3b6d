#pragma once
// Writing a picture as a Windows icon of several square sizes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

// 16, 32, 48, 64, 128 and 256: the sizes when none are asked for.
std::vector<std::uint32_t> default_icon_sizes();

// `sizes` (or the default list) with only 1 to 256 kept, sorted, each once;
// [256] when nothing is left.
std::vector<std::uint32_t> normalize_icon_sizes(std::optional<std::vector<std::uint32_t>> sizes);

// Decodes `input`, stretches it to each size (Lanczos3, proportions not
// kept), makes each 8-bit RGBA and stores it as an icon entry; writes the
// icon to `output` only once every entry is ready. `sizes` is normalised.
Result<void, std::string> write_ico_file(const std::filesystem::path& input,
                                         const std::filesystem::path& output,
                                         const std::vector<std::uint32_t>& sizes);

}  // namespace tovanel
