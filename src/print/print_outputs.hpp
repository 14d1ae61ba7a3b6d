#pragma once
// The print's other outputs: a PDF of the print, the page image as a JPEG
// file, and the printer margin test page.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "imaging/decoded_image.hpp"
#include "print/print_config.hpp"
#include "print/print_files.hpp"
#include "print/print_geometry.hpp"

namespace tovanel {

// The one-page PDF of a print: the sheet with `rgb` placed inside the margins.
Result<std::vector<std::uint8_t>, std::string> print_pdf_document(const SheetGeometry& sheet,
                                                                  const Placement& placement,
                                                                  const DecodedImage& rgb);

// The margin test page of a sheet of `width_mm` x `height_mm`.
Result<std::vector<std::uint8_t>, std::string> test_pattern_document(float width_mm,
                                                                     float height_mm);

// `chosen` with the extension jpg unless it is jpg or jpeg already (ASCII
// letters in any case).
std::string with_jpeg_extension(const std::string& chosen);

// The commands. Failures are plain but for the page's own codes of a photo
// that cannot be had; the PDFs stay in the temporary folder for the viewer
// that opens them.
Result<std::string, CommandError> print_to_pdf(AppContext& app, PrintConfig config);
Result<JsonText, CommandError> export_print_image(AppContext& app, PrintConfig config,
                                                  std::string dialog_title);
Result<std::string, CommandError> print_test_pattern(AppContext& app, std::string paper_size_id,
                                                     bool landscape);

// As the commands, drawing the temporary file's number from `random`.
Result<std::string, CommandError> print_to_pdf_numbered(AppContext& app, const PrintConfig& config,
                                                        const RandomNumber& random);
Result<std::string, CommandError> print_test_pattern_numbered(AppContext& app,
                                                              std::string_view paper_size_id,
                                                              bool landscape,
                                                              const RandomNumber& random);

}  // namespace tovanel
