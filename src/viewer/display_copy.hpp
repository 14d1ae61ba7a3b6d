#pragma once
// Pictures the webview cannot draw (TIFF, HEIF and anything unknown) are shown
// through a full-size PNG copy, made once per path text and modification second
// and kept in users/viewer_preview.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "core/app_context.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

using ImageDecoder = std::function<Result<DecodedImage, DecodeError>(const std::filesystem::path&)>;

// True for jpg, jpeg, png, webp, bmp, gif and ico (ASCII case ignored): the
// webview draws those itself.
bool webview_draws_itself(const std::filesystem::path& path);

// The copy's file name: the first 8 bytes of SHA-256 over the path's UTF-8 bytes
// followed by `modified_seconds` as a little-endian u64, as 16 lower-case hex
// digits, then ".png".
std::string display_copy_name(std::string_view path_text, std::uint64_t modified_seconds);

// The file's last-write time in whole seconds since 1970; 0 when unreadable or
// earlier.
std::uint64_t last_write_seconds(const std::filesystem::path& path);

// The copy's path for `source`, made first when there is none yet. A copy is
// written under a temporary name and renamed once complete, so only whole
// copies are ever found; two requests for one source may both convert. The
// failure is the message of the data folders, the decoder or the writer.
Result<std::string, std::string> make_viewer_preview(AppContext& app, const std::string& source,
                                                     const ImageDecoder& decode);

}  // namespace tovanel
