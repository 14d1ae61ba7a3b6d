#pragma once
// Writing a picture file again in another format, turned and resized.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "export/export_config.hpp"
#include "export/export_format.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/pixel_size.hpp"

namespace tovanel {

// `degrees` modulo 360, taken in 0 to 359.
unsigned normalized_rotation(std::int32_t degrees);

// Turned clockwise by 90, 180 or 270 degrees by `rotation` (0 to 359); any
// other value leaves the picture as it is.
DecodedImage rotate_for_export(DecodedImage image, unsigned rotation);

// The size a picture of `current` gets from `resize`, or none when it stays
// as it is (no resize, a width or height of 0, or the same size asked for).
// With keepAspect it fits inside the asked size, growing or shrinking, each
// side rounded and at least 1.
std::optional<PixelSize> export_target_size(PixelSize current,
                                            const std::optional<ResizeSpec>& resize);

// The JPEG quality a `quality` setting means: 0 gives 1, above 100 gives 100.
int jpeg_quality(std::uint8_t quality);

// Decodes `input`, turns and resizes it as `config` says, and writes it to
// `output` encoded as `encoding` (not by the output's extension). PNG and TIFF
// keep the decoded layout, WebP is lossless at 8 bits, JPEG 8-bit RGB. The
// failure is the decoder's, the resampler's, the file system's or the
// encoder's text; `output` is replaced only by a complete file.
Result<void, std::string> write_exported_image(const std::filesystem::path& input,
                                               const std::filesystem::path& output,
                                               ExportEncoding encoding, const ExportConfig& config);

}  // namespace tovanel
