#pragma once
// Measured facts of photo files (size, orientation, position, camera), kept per
// photo id so that a file is decoded only while it is new or changed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/result.hpp"
#include "model/payload.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

// One photo_analysis row as it is read back.
struct PhotoAnalysis {
  std::optional<std::string> source_path;
  PhotoMetadata metadata;
  std::optional<std::int64_t> file_size;  // a negative stored value reads as 0
  std::optional<std::string> file_mtime;
  std::optional<std::string> file_hash;
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

using ImageMeasure = std::function<Result<ImageSize, std::string>(const std::filesystem::path&)>;

// The upright width and height of the decoded image: for a JPEG that the
// program's JPEG decoder takes, from its header alone.
Result<ImageSize, std::string> measure_decoded_image(const std::filesystem::path& file);
// The same, a HEIC or HEIF file decoding on up to `threads` threads
// (decode_image_file_on).
Result<ImageSize, std::string> measure_decoded_image_on(const std::filesystem::path& file,
                                                        unsigned threads);

struct PhotoAnalysisTools {
  const Clock& clock;    // the analysis time returned after a fresh analysis
  ImageMeasure measure;  // the decoder, counted or replaced in tests
};

// The stored analysis while it still describes `file` (same path text, size and
// modification time); otherwise the file is decoded, hashed and its EXIF read,
// and the row replaced (a HEIC or HEIF file decoding on up to `decode_threads`
// threads, as decode_image_file_on). Fails when the file is missing or does
// not decode.
Result<PhotoMetadata, std::string> get_or_analyze_photo(Database& database,
                                                        const std::filesystem::path& db_folder,
                                                        std::string_view photo_id,
                                                        const std::filesystem::path& file,
                                                        unsigned decode_threads = 0);
Result<PhotoMetadata, std::string> get_or_analyze_photo(Database& database,
                                                        const std::filesystem::path& db_folder,
                                                        std::string_view photo_id,
                                                        const std::filesystem::path& file,
                                                        const PhotoAnalysisTools& tools);

// "portrait", "square" or "landscape".
std::string photo_orientation(std::uint32_t width, std::uint32_t height);
// Width over height at full precision, a height of 0 taken as 1.
double photo_aspect_ratio(std::uint32_t width, std::uint32_t height);

}  // namespace tovanel
