#pragma once
// Printing one page image on the default printer.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "imaging/decoded_image.hpp"
#include "platform/print_spooler.hpp"
#include "print/print_config.hpp"
#include "print/print_geometry.hpp"
#include "print/print_page.hpp"

namespace tovanel {

inline constexpr std::string_view kPrintDocumentName = "Myrtel Print";

// The printer's failures, each a text of the page's own; the spooler's status
// comes along where it gives one.
inline constexpr const char* kPrintNoDefaultPrinter = "PRINT_NO_DEFAULT_PRINTER";
inline constexpr const char* kPrintPrinterOpenFailed = "PRINT_PRINTER_OPEN_FAILED";  // {error}
inline constexpr const char* kPrintJobCreateFailed = "PRINT_JOB_CREATE_FAILED";      // {error}
inline constexpr const char* kPrintDocumentStartFailed = "PRINT_DOCUMENT_START_FAILED";
inline constexpr const char* kPrintDataSendFailed = "PRINT_DATA_SEND_FAILED";
inline constexpr const char* kPrintDocumentFinishFailed = "PRINT_DOCUMENT_FINISH_FAILED";

// "custom_<w>x<l>mm_<w>x<l>mm": a paper the printer does not list.
std::string custom_media_name(std::uint32_t short_mm, std::uint32_t long_mm);

// The job's settings for `config` on `paper`, which the printer names
// `media`: orientation, paper, tray, paper type, quality ("draft" and "high"
// only, as written) and colour. Without `paper`, the config's own.
std::vector<SpoolerOption> print_job_options(const PrintConfig& config, const PaperSize& paper,
                                             std::string_view media);
std::vector<SpoolerOption> print_job_options(const PrintConfig& config, std::string_view media);

// Dots per inch from the printer's default resolution (300 without one),
// offsets from the paper's left and top strips.
DeviceValues device_values(const std::optional<SpoolerResolution>& resolution,
                           const std::optional<SpoolerMedia>& media);

// The one-page PDF the printer gets: the sheet with `rgb` in `rect`.
Result<std::vector<std::uint8_t>, std::string> printer_page_pdf(const SheetGeometry& sheet,
                                                                const DecodedImage& rgb,
                                                                const DeviceRect& rect,
                                                                const DeviceValues& device);

// The command: renders `config`, places it and sends it to the default
// printer, announcing each phase. The failures of the photo and the printer
// are the page's codes; a picture that cannot be read fails plain.
Result<void, CommandError> print_photo(AppContext& app, PrintConfig config);

}  // namespace tovanel
