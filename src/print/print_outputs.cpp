/*
 * Builds a print's page or a margin test page as a PDF and opens it, or saves the page image as a
 * JPEG where the user chooses. Both PDF commands end in write_and_open, which stores the document
 * in a temporary file and hands its path to the opener. Their numbered forms take the random
 * source as a parameter, and the plain ones pass the system's. The JPEG export renders first and
 * asks for a target afterwards, so a photo that fails does so before a dialog appears.
 */
#include "print/print_outputs.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/offered_file_name.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/unicode_case.hpp"
#include "common/utf8_text.hpp"
#include "common/write_all.hpp"
#include "imaging/image_encoders.hpp"
#include "imaging/jfif_encoder.hpp"
#include "imaging/pdf_document.hpp"
#include "model/event_payloads.hpp"
#include "print/photo_page_pdf.hpp"
#include "print/print_job.hpp"
#include "print/print_page_plan.hpp"
#include "print/print_progress.hpp"
#include "print/print_render.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

constexpr float kPointsPerInch = 72.0f;
constexpr std::string_view kTestPatternTitle = "Myrtel Printer Margin Test Pattern";
// {error}: the opener's text.
constexpr const char* kPdfOpenFailed = "PRINT_PDF_OPEN_FAILED";

// The file is complete before the opener sees it, and it is not removed here if opening fails. The
// opener gets the path's native bytes; the returned text is a UTF-8 copy that may differ where
// those bytes are not valid UTF-8. `announce` is false for the test page, which reports no print
// progress.
Result<std::string, CommandError> write_and_open(AppContext& app, std::string_view prefix,
                                                 const std::vector<std::uint8_t>& document,
                                                 const RandomNumber& random, bool announce) {
  auto path = write_new_temporary_file(temporary_folder(app.env), prefix, ".pdf", random,
                                       [&](int fd) { return write_all(fd, document); });
  if (!path) return plain_failure_of(path);
  if (announce) emit_print_progress(app.shell, "transmitting");
  const std::string text = utf8_lossy(path->native());
  if (auto opened = app.opener.open(path->native()); !opened) {
    return std::unexpected(CommandError(kPdfOpenFailed).with_param("error", opened.error()));
  }
  if (announce) emit_print_done(app.shell);
  return text;
}

// The length is in millimetres like the page's coordinates, the stroke in points.
struct TickStyle {
  float length_mm;
  float width_pt;
  PdfDocument::Colour colour;
};

// Tens are tested before fives because they are multiples of both: 20 gets the 12 mm tick, 15 the
// 7 mm one and 13 the 4 mm one. 0 counts as a ten.
TickStyle tick_style(int i) {
  if (i % 10 == 0) return {12, 1.6f, {0.6f, 0, 0}};
  if (i % 5 == 0) return {7, 1.0f, {0.85f, 0.15f, 0.15f}};
  return {4, 0.4f, {0.35f, 0.35f, 0.35f}};
}

bool is_jpeg_extension(const fs::path& extension) {
  const std::string text = ascii_lower(extension.string());
  return text == ".jpg" || text == ".jpeg";
}

// The dialog offers `name`, in `folder` when one is given.
std::optional<std::string> ask_for_target(Shell& shell, const std::string& title,
                                          const std::string& name, const std::string& folder) {
  // The window is named as owner when it exists; otherwise the dialog is asked for without one. An
  // empty result means the user cancelled.
  FileDialogRequest request;
  request.title = title;
  request.filter = FileTypeFilter{"JPEG", {"jpg", "jpeg"}};
  if (shell.has_window("main")) request.owner = "main";
  request.default_name = name;
  request.folder = folder;
  return shell.pick_save_file(request);
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> print_pdf_document(const SheetGeometry& sheet,
                                                                  const Placement& placement,
                                                                  const DecodedImage& rgb) {
  // Placed by resolution: dw millimetres wide, the height following the
  // image's own proportions.
  const float dpi = static_cast<float>(rgb.width) / placement.width * 25.4f;
  // With 1200 x 1800 pixels placed 101.6 mm wide, the dpi above is 300 and the picture becomes 288
  // x 432 pt.
  const float x = (sheet.left_mm + placement.offset_x) / 25.4f * kPointsPerInch;
  // PDF counts y from the bottom, so the bottom margin is used. The offset can be taken as it is
  // because a centred image has the same gap above and below.
  const float y = (sheet.bottom_mm + placement.offset_y) / 25.4f * kPointsPerInch;
  const float width = static_cast<float>(rgb.width) / dpi * kPointsPerInch;
  const float height = static_cast<float>(rgb.height) / dpi * kPointsPerInch;
  return photo_page_pdf(sheet, rgb, {x, y, width, height});
}

// Coordinates are millimetres from the bottom left corner. For each distance from 0 to 30 mm,
// ticks are drawn at that distance from all four edges, so the first one visible at an edge tells
// how wide its unprintable strip is.
Result<std::vector<std::uint8_t>, std::string> test_pattern_document(float w, float h) {
  auto document = TRY(PdfDocument::create(kTestPatternTitle));
  TRY(document.add_page(w, h));
  for (int i = 0; i <= 30; ++i) {
    const TickStyle style = tick_style(i);
    const float d = static_cast<float>(i);
    const float l = style.length_mm;
    // Two ticks for each edge, one at either end of it: from the top, the bottom, the left and the
    // right. On a 102 x 152 sheet, distance 10 gives ticks at y 142 and 10 and at x 10 and 92.
    const std::array<PdfDocument::Line, 8> ticks = {{
        {0, h - d, l, h - d},
        {w - l, h - d, w, h - d},
        {0, d, l, d},
        {w - l, d, w, d},
        {d, 0, d, l},
        {d, h - l, d, h},
        {w - d, 0, w - d, l},
        {w - d, h - l, w - d, h},
    }};
    TRY(document.stroke_lines(ticks, style.width_pt, style.colour));
  }
  const struct {
    const char* text;
    float size;
    float x;
    float y;
  } texts[] = {
      {"Myrtel Printer Margin Test", 14, w / 2 - 35, h / 2 + 5},
      {"Measure first visible tick from each edge (mm)", 10, w / 2 - 45, h / 2 - 5},
      {"= unprintable area for that side. Enter values in margin sliders.", 9, w / 2 - 55,
       h / 2 - 12},
  };
  for (const auto& text : texts) {
    TRY(document.show_text("Helvetica-Bold", text.size, text.x, text.y, text.text, {0, 0, 0}));
  }
  return document.to_bytes();
}

// A different extension is replaced, not added to: "a.png" becomes "a.jpg", "a" becomes "a.jpg",
// and "a.JPEG" stays. An accepted name comes back unchanged, which export_print_image relies on
// when it compares the two.
std::string with_jpeg_extension(const std::string& chosen) {
  fs::path path(chosen);
  if (is_jpeg_extension(path.extension())) return chosen;
  path.replace_extension("jpg");
  return path.string();
}

Result<std::string, CommandError> print_to_pdf_numbered(AppContext& app, const PrintConfig& config,
                                                        const RandomNumber& random) {
  emit_print_progress(app.shell, "rendering");
  const PrintPagePlan plan = plan_print_page(config);
  auto page = render_print_page(app, config, plan);
  if (!page) return failure_of(page);
  const DecodedImage rgb = flatten_on_white(*page);
  *page = PrintPage();
  auto document = print_pdf_document(plan.sheet, plan.placement, rgb);
  if (!document) return plain_failure_of(document);
  return write_and_open(app, "tovanel_print_", *document, random, true);
}

Result<std::string, CommandError> print_to_pdf(AppContext& app, PrintConfig config) {
  return print_to_pdf_numbered(app, config, system_random_number());
}

Result<std::string, CommandError> print_test_pattern_numbered(AppContext& app,
                                                              std::string_view paper_size_id,
                                                              bool landscape,
                                                              const RandomNumber& random) {
  // No margins are passed, as the pattern is drawn from the paper's edges and takes just the width
  // and height.
  const SheetGeometry sheet = sheet_geometry(find_paper_size(paper_size_id), landscape, {});
  auto document = test_pattern_document(sheet.width_mm, sheet.height_mm);
  if (!document) return plain_failure_of(document);
  return write_and_open(app, "tovanel_test_pattern_", *document, random, false);
}

Result<std::string, CommandError> print_test_pattern(AppContext& app, std::string paper_size_id,
                                                     bool landscape) {
  return print_test_pattern_numbered(app, paper_size_id, landscape, system_random_number());
}

Result<JsonText, CommandError> export_print_image(AppContext& app, PrintConfig config,
                                                  std::string dialog_title) {
  // The path is found once and serves both the rendering and the offered file name.
  const auto source = TRY(print_photo_file(app, config));
  auto page = render_print_page_of(source, config, plan_print_page(config));
  if (!page) return failure_of(page);
  std::string name = offered_file_stem(local_path_display(source)) + "_print.jpg";
  std::string folder;
  std::string target;
  for (;;) {
    const auto chosen = ask_for_target(app.shell, dialog_title, name, folder);
    if (!chosen) return std::unexpected(CommandError::plain("cancelled"));
    if (!fs::path(*chosen).is_absolute())
      return std::unexpected(CommandError::plain("unsupported path type"));
    target = with_jpeg_extension(*chosen);
    // The dialog asked before replacing the chosen name, not the changed one:
    // it asks again with that name.
    std::error_code error;
    // If "/p/a.png" was chosen and "/p/a.jpg" exists, the dialog returns offering a.jpg in /p;
    // choosing that leaves the name unchanged and ends the loop. symlink_status looks at the link
    // itself, so a link to a missing file counts as existing. The error_code form keeps a failed
    // lookup from throwing.
    if (target == *chosen || !fs::exists(fs::symlink_status(target, error))) break;
    name = fs::path(target).filename().string();
    folder = fs::path(target).parent_path().string();
  }
  // JPEG has no alpha, so the page is put on white. It waits until a target is settled, so a
  // cancelled dialog costs no conversion.
  const DecodedImage rgb = flatten_on_white(*page);
  *page = PrintPage();
  const fs::path path(target);
  auto pending = PendingFile::create(path.parent_path(), path.filename().native(), 0666);
  if (!pending) return plain_failure_of(pending);
  // The page image is drawn at 300 dpi: the file says so, or print programs
  // take it for 72 dpi and print it four times the size.
  const JfifSettings settings{.quality = 95, .dots_per_inch = 300};
  // A failed write returns before the commit, so the target's name is given to a fully written
  // JPEG.
  if (auto written = write_jfif_jpeg(rgb, settings, pending->fd()); !written) {
    return plain_failure_of(written);
  }
  if (auto committed = pending->commit(path); !committed) {
    return plain_failure_of(committed);
  }
  // The path's bytes may not be UTF-8, which JSON text has to be.
  return JsonText{saved_path_json(utf8_lossy(target))};
}

}  // namespace tovanel
