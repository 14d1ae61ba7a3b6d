/*
 * Turns one picture into an icon holding several square sizes. The size list is meant to pass
 * through normalize_icon_sizes first; write_ico_file then decodes the picture once, builds each
 * entry in memory and gives the finished bytes to write_replacing.
 */
#include "export/icon_export.hpp"

#include <algorithm>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/write_all.hpp"
#include "export/replacing_write.hpp"
#include "imaging/ico_encoder.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/lanczos_resize.hpp"
#include "imaging/pixel_conversion.hpp"

namespace tovanel {

namespace {

constexpr std::uint32_t kLargestIcon = 256;

}  // namespace

std::vector<std::uint32_t> default_icon_sizes() {
  return {16, 32, 48, 64, 128, 256};
}

std::vector<std::uint32_t> normalize_icon_sizes(std::optional<std::vector<std::uint32_t>> sizes) {
  std::vector<std::uint32_t> kept = sizes ? std::move(*sizes) : default_icon_sizes();
  // An icon directory stores a side in one byte, with 0 standing for 256, so nothing larger can be
  // described.
  std::erase_if(kept, [](std::uint32_t s) { return s == 0 || s > kLargestIcon; });
  // std::unique drops only neighbouring repeats, so the sort comes first: {48, 16, 300, 48}
  // becomes {16, 48, 48}, then {16, 48}.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  // An empty list passed in also ends here, unlike an absent one, which gets the defaults.
  if (kept.empty()) kept.push_back(kLargestIcon);
  return kept;
}

Result<void, std::string> write_ico_file(const std::filesystem::path& input,
                                         const std::filesystem::path& output,
                                         const std::vector<std::uint32_t>& sizes) {
  auto decoded = decode_image_file(input);
  if (!decoded) return std::unexpected(std::move(decoded.error().message));
  std::vector<IcoEntry> entries;
  // Each size is resampled from the full decoded picture, not from the previous entry, so losses
  // don't add up.
  for (const std::uint32_t size : sizes) {
    auto square = TRY(resize_lanczos3(*decoded, size, size));
    auto entry = TRY(encode_ico_entry(to_rgba8(square)));
    entries.push_back(std::move(entry));
  }
  const std::vector<std::uint8_t> icon = ico_file_bytes(entries);
  return write_replacing(output, [&](int fd) { return write_all(fd, icon); });
}

}  // namespace tovanel
