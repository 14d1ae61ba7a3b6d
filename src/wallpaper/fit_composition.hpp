#pragma once
// The wallpaper image of one monitor and photo, composed by the pair's fit
// mode at exactly the monitor's size.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "common/clock.hpp"
#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/row_source.hpp"
#include "model/event_payloads.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "wallpaper/photo_scoring.hpp"
#include "wallpaper/preserve_blur.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

// The modes the scoring never picks are composed, and logged, as
// preserve_contain_blur.
FitMode composed_fit_mode(FitMode mode);

// The render_diagnostics log line of the planned placement, from the stored
// analysis alone.
std::string render_diagnostics_line(const MonitorSummary& monitor, FitMode mode,
                                    const PhotoMetadata& analysis);

struct FocusPoint {
  double x = 0.5;
  double y = 0.42;
};
// The most interesting spot of the photo, judged on a thumbnail of at most
// 180 x 180: colourful, edged, mid-light and skin-coloured pixels near the
// upper middle weigh most.
FocusPoint smart_crop_center(const DecodedImage& photo);

// Logs the diagnostics, decodes the source and composes. Only the decode can
// fail. The preserve-blur modes come as their parts, the others whole.
Result<std::unique_ptr<RowSource>, DecodeError> compose_fit_mode(
    const AppDataDirs& dirs, const Clock& clock, const MonitorSummary& monitor, FitMode mode,
    const PhotoMetadata& analysis, const std::filesystem::path& source, const BackgroundTool& tool);
// The same with the diagnostics line on `log`; a HEIC or HEIF source decodes
// on up to `decode_threads` threads (decode_image_file_on).
Result<std::unique_ptr<RowSource>, DecodeError> compose_fit_mode(
    const WallpaperLog& log, const MonitorSummary& monitor, FitMode mode,
    const PhotoMetadata& analysis, const std::filesystem::path& source, const BackgroundTool& tool,
    unsigned decode_threads = 0);

// About the most memory the composition of `source` (of the analysed size)
// and its encoding take at once, for deciding how many run side by side.
std::size_t composition_peak_bytes(const std::filesystem::path& source,
                                   const PhotoMetadata& analysis, const MonitorSummary& monitor,
                                   FitMode mode);

// The composition of an already decoded photo.
DecodedImage compose_decoded(const DecodedImage& photo, const std::filesystem::path& source,
                             const MonitorSummary& monitor, FitMode mode,
                             const BackgroundTool& tool);

}  // namespace tovanel
