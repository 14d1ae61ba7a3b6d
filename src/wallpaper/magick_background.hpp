#pragma once
// The blurred wallpaper background made by ImageMagick 7's `magick`, when it
// is installed; every failure leaves the background to the in-process code.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "common/environment.hpp"
#include "common/result.hpp"
#include "core/failure_log.hpp"
#include "imaging/decoded_image.hpp"
#include "wallpaper/preserve_blur.hpp"

namespace tovanel {

inline constexpr std::chrono::milliseconds kMagickTimeLimit = std::chrono::seconds(60);

// The tool's input argument: the ImageMagick coder of the format the file's
// signature shows ("heic" for .heic and .heif, as the decoder reads them),
// then ":" and `name`. An error when the format is none of ours.
Result<std::string, std::string> magick_input_argument(const std::filesystem::path& source,
                                                       const std::filesystem::path& name);

// Runs `magick` from the first absolute PATH entry that has it: the photo
// (through a link in a private 0700 folder under TMPDIR or /tmp) resized to
// 960x540!, blurred by 0x<sigma>, stretched to <W>x<H>! and written as PNG into
// that folder, which is gone again on every path (or named on `log`). The
// output must be exactly W x H; it comes back as tinted RGBA.
Result<DecodedImage, DecodeError> run_magick_resize_blur(
    const Environment& env, const std::filesystem::path& source, std::uint32_t width,
    std::uint32_t height, std::uint32_t sigma,
    std::chrono::milliseconds time_limit = kMagickTimeLimit, const FailureLog& log = {});

// run_magick_resize_blur as the renderers' background tool.
BackgroundTool magick_background_tool(const Environment& env, FailureLog log,
                                      std::chrono::milliseconds time_limit = kMagickTimeLimit);

}  // namespace tovanel
