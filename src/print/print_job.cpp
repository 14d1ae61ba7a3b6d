/*
 * Sends one rendered page to the default printer as a PDF. The page is planned and rendered first,
 * so a photo that fails does so before a queue is opened. The plan's millimetres become device
 * dots once the printer's resolution and media are known, and printer_page_pdf turns those dots
 * into PDF points. From create_job on, a failed step cancels the job before it returns its code.
 */
#include "print/print_job.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "common/failure_of.hpp"
#include "print/photo_page_pdf.hpp"
#include "print/print_files.hpp"
#include "print/print_page_plan.hpp"
#include "print/print_progress.hpp"
#include "print/print_render.hpp"

namespace tovanel {

namespace {

constexpr float kPointsPerInch = 72.0f;
constexpr float kDefaultDpi = 300.0f;
constexpr std::size_t kWriteChunk = 65536;

// An inch is 2540 hundredths of a millimetre: a strip of 423 at 300 dpi is 49.96, so 50 dots.
std::int32_t hundredths_to_dots(int hundredths, float dpi) {
  return round_to_int32(static_cast<float>(hundredths) / 2540.0f * dpi);
}

}  // namespace

// The format names its arguments by index, so 102 and 152 both appear twice:
// custom_102x152mm_102x152mm.
std::string custom_media_name(std::uint32_t short_mm, std::uint32_t long_mm) {
  return fmt::format("custom_{0}x{1}mm_{0}x{1}mm", short_mm, long_mm);
}

std::vector<SpoolerOption> print_job_options(const PrintConfig& config, const PaperSize& paper,
                                             std::string_view media) {
  std::vector<SpoolerOption> options = {
      {"orientation-requested", config.landscape ? "4" : "3"},
      {"media", std::string(media)},
      {"media-source", "auto"},
      {"media-type", paper.printer_media_type == 1 ? "stationery" : "photographic-glossy"},
  };
  // IPP's codes again, 3 for draft and 5 for high. Another quality text adds no print-quality
  // option at all.
  if (config.print_quality == "draft") options.push_back({"print-quality", "3"});
  if (config.print_quality == "high") options.push_back({"print-quality", "5"});
  options.push_back({"print-color-mode", "color"});
  return options;
}

std::vector<SpoolerOption> print_job_options(const PrintConfig& config, std::string_view media) {
  return print_job_options(config, find_paper_size(config.paper_size_id), media);
}

DeviceValues device_values(const std::optional<SpoolerResolution>& resolution,
                           const std::optional<SpoolerMedia>& media) {
  DeviceValues device;
  if (resolution) {
    device.dpi_x = static_cast<float>(resolution->x_dpi);
    device.dpi_y = static_cast<float>(resolution->y_dpi);
  } else {
    device.dpi_x = device.dpi_y = kDefaultDpi;
  }
  // Comes after the resolution, since the strips are converted with the dpi chosen above. Without
  // media both offsets stay 0.
  if (media) {
    device.offset_x = hundredths_to_dots(media->left, device.dpi_x);
    device.offset_y = hundredths_to_dots(media->top, device.dpi_y);
  }
  return device;
}

Result<std::vector<std::uint8_t>, std::string> printer_page_pdf(const SheetGeometry& sheet,
                                                                const DecodedImage& rgb,
                                                                const DeviceRect& rect,
                                                                const DeviceValues& device) {
  // Dots count from the printable area's corner; the PDF page from the paper's.
  const float page_height = sheet.height_mm / 25.4f * kPointsPerInch;
  // The device's offsets go back on, in 64 bits so that the sum cannot overflow. PDF counts y from
  // the bottom, hence the flip below: on a 152 mm sheet (430.9 pt), a top of 50 dots at 300 dpi
  // (12 pt) and a height of 1200 dots (288 pt) put the lower edge at 130.9 pt.
  const float left = static_cast<float>(std::int64_t{rect.x} + device.offset_x) / device.dpi_x;
  const float top = static_cast<float>(std::int64_t{rect.y} + device.offset_y) / device.dpi_y;
  const float width = static_cast<float>(rect.width) / device.dpi_x * kPointsPerInch;
  const float height = static_cast<float>(rect.height) / device.dpi_y * kPointsPerInch;
  return photo_page_pdf(
      sheet, rgb,
      {left * kPointsPerInch, page_height - top * kPointsPerInch - height, width, height});
}

Result<void, CommandError> print_photo(AppContext& app, PrintConfig config) {
  emit_print_progress(app.shell, "rendering");
  const PrintPagePlan plan = plan_print_page(config);
  auto page = render_print_page(app, config, plan);
  if (!page) return failure_of(page);

  emit_print_progress(app.shell, "preparing");
  auto queue = app.print_spooler.open_default();
  if (!queue) {
    if (queue.error().kind == QueueFailure::Kind::NoDefault) {
      return std::unexpected(CommandError(kPrintNoDefaultPrinter));
    }
    return std::unexpected(
        CommandError(kPrintPrinterOpenFailed).with_param("error", queue.error().message));
  }
  PrintQueue& printer = **queue;
  const PaperSize& paper = *plan.paper;
  // Asked in hundredths of a millimetre, short side first even in landscape: 102 x 152 becomes
  // 10200 x 15200.
  std::optional<SpoolerMedia> media = printer.media_by_size(static_cast<int>(paper.short_mm * 100),
                                                            static_cast<int>(paper.long_mm * 100));
  const std::string media_name =
      media ? media->name : custom_media_name(paper.short_mm, paper.long_mm);
  // A second try, by the custom name. If it fails too, the job still carries that name and the
  // offsets are 0.
  if (!media) media = printer.media_by_name(media_name);
  const DeviceValues device = device_values(printer.default_resolution(), media);
  const DeviceRect rect = device_rect(plan.sheet, plan.placement, device);

  // Flattened before the page is emptied, so the RGBA pixels are not held while the PDF is built.
  const DecodedImage rgb = flatten_on_white(*page);
  *page = PrintPage();
  auto document = printer_page_pdf(plan.sheet, rgb, rect, device);
  if (!document) return plain_failure_of(document);

  emit_print_progress(app.shell, "transmitting");
  auto job = printer.create_job(kPrintDocumentName, print_job_options(config, paper, media_name));
  if (!job) {
    return std::unexpected(CommandError(kPrintJobCreateFailed).with_param("error", job.error()));
  }
  // For failures after create_job, so that no half-sent job is left in the queue.
  const auto abandon = [&](const char* code) {
    printer.cancel_job(*job);
    return std::unexpected(CommandError(code));
  };
  if (!printer.start_document(*job, kPrintDocumentName, "application/pdf")) {
    return abandon(kPrintDocumentStartFailed);
  }
  const std::span<const std::uint8_t> bytes(*document);
  // 150000 bytes go out as 65536, 65536 and 18928; the min keeps the last piece inside the
  // document.
  for (std::size_t done = 0; done < bytes.size(); done += kWriteChunk) {
    if (!printer.write_data(bytes.subspan(done, std::min(kWriteChunk, bytes.size() - done)))) {
      return abandon(kPrintDataSendFailed);
    }
  }
  // Done is announced after the spooler has accepted the document's end.
  if (!printer.finish_document()) return abandon(kPrintDocumentFinishFailed);
  emit_print_done(app.shell);
  return {};
}

}  // namespace tovanel
