#pragma once
// Printing one page image on the default printer.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "core/app_context.hpp"
#include "imaging/decoded_image.hpp"
#include "platform/print_spooler.hpp"
#include "print/print_config.hpp"
#include "print/print_geometry.hpp"
#include "print/print_page.hpp"

namespace tovanel {

inline constexpr std::string_view kPrintDocumentName = "Myrtel Print";

// "custom_<w>x<l>mm_<w>x<l>mm": a paper the printer does not list.
std::string custom_media_name(std::uint32_t short_mm, std::uint32_t long_mm);

// The job's settings for `config` on the paper named `media`: orientation,
// paper, tray, paper type, quality ("draft" and "high" only, as written)
// and colour.
std::vector<SpoolerOption> print_job_options(const PrintConfig& config, std::string_view media);

// Dots per inch from the printer's default resolution (300 without one),
// offsets from the paper's left and top strips.
DeviceValues device_values(const std::optional<SpoolerResolution>& resolution,
                           const std::optional<SpoolerMedia>& media);

// The one-page PDF the printer gets: the sheet with `rgb` in `rect`.
std::expected<std::vector<std::uint8_t>, std::string> printer_page_pdf(const SheetGeometry& sheet,
                                                                       const DecodedImage& rgb,
                                                                       const DeviceRect& rect,
                                                                       const DeviceValues& device);

// The command: renders `config`, places it and sends it to the default
// printer, announcing each phase. The failure is plain but for the page's own
// codes of a photo that cannot be had.
std::expected<void, CommandError> print_photo(AppContext& app, PrintConfig config);

}  // namespace tovanel
