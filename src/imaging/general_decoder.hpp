#pragma once
// The decoder for every format but HEIC and HEIF: the format is chosen from
// the extension and the file's signature, then that format's own loader runs.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"

namespace tovanel {

enum class GeneralImageFormat { Jpeg, Png, Webp, Gif, Bmp, Tiff, Ico };

// The format an ASCII-lower-cased extension (without the dot) names, if any.
std::optional<GeneralImageFormat> general_format_from_extension(std::string_view extension);

// The format the first bytes of a file announce, if they are one of ours.
std::optional<GeneralImageFormat> general_format_from_signature(std::span<const std::byte> head);

// Decodes the whole image at full size. `guess` comes from the extension; a
// recognised signature overrides it. The memory limit holds for the decode's
// peak, at which `result_copies` buffers of the result's size exist: 2 when
// the caller turns the image into a new buffer afterwards.
Result<DecodedImage, DecodeError> decode_general_image(const std::filesystem::path& path,
                                                       std::optional<GeneralImageFormat> guess,
                                                       unsigned result_copies = 1);

}  // namespace tovanel
