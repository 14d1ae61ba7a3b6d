#pragma once
// How a rendered wallpaper is identified and found again: the render key, the
// file it lives in, the reuse test and the JPEG writer with its size budget.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/jfif_encoder.hpp"
#include "model/event_payloads.hpp"
#include "storage/data_dirs.hpp"
#include "wallpaper/photo_scoring.hpp"

namespace tovanel {

// What of the source file a render depends on.
struct SourceFileFacts {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;  // whole seconds since 1970; 0 before it
};

Result<SourceFileFacts, std::string> read_source_facts(const std::filesystem::path& source);

std::string render_cache_key(const SourceFileFacts& source, const MonitorSummary& monitor,
                             FitMode mode);

// The device's folder under `wallpaper` joined with
// "m<index>-<hash of device path>-<w>x<h>-p<8 characters of the id>-<hash of key>.jpg".
// Neither the device id nor the photo id can lead out of that folder.
Result<std::filesystem::path, std::string> rendered_wallpaper_path(const AppDataDirs& dirs,
                                                                   std::string_view device_id,
                                                                   const MonitorSummary& monitor,
                                                                   std::string_view photo_id,
                                                                   std::string_view render_key);

// A non-empty rendered file at least as new as its existing source.
bool rendered_cache_hit(const std::filesystem::path& rendered, const std::filesystem::path& source);

inline constexpr std::size_t kRenderedWallpaperBudget = std::size_t{6} << 20;

// Writes the image at a quality into the descriptor, stopping as over budget
// once the file would pass `budget` bytes. It takes the RGBA image itself: the
// encoder drops the alpha as it reads.
using JpegEncoder = std::function<Result<JfifWritten, std::string>(RowSource& rows, int quality,
                                                                   int fd, std::size_t budget)>;
// The project's JPEG encoder, with 4:2:0 chroma.
JpegEncoder default_jpeg_encoder();

// Encodes the rows (alpha dropped; layouts other than RGB and RGBA are
// refused) at quality 100, else the first of 95, 90, 85
// within the budget, else 80 whatever its size, straight into a private
// temporary file that a rename puts in place: a failure leaves nothing new
// under `path`. An encode that passes the budget stops there and the next
// quality starts the file again. Returns the quality used.
Result<int, std::string> write_rendered_wallpaper(RowSource& rows,
                                                  const std::filesystem::path& path,
                                                  const JpegEncoder& encoder);

// The rendered file `from` written again at `path` (another monitor of the
// same size shows the same picture), put in place as write_rendered_wallpaper
// puts its file.
Result<void, std::string> copy_rendered_wallpaper(const std::filesystem::path& from,
                                                  const std::filesystem::path& path);

}  // namespace tovanel
