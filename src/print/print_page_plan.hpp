#pragma once
// What a print's request makes of its page, worked out once before anything is
// drawn: the paper, the page in pixels at 300 dpi, the frame's insets and the
// photo window inside them, and where the page lies on the sheet. The steps
// after it (the page's drawing, the printer's job, the PDF) read the plan and
// never go back to the paper's id.
#include "print/print_config.hpp"
#include "print/print_geometry.hpp"
#include "print/print_page.hpp"

namespace tovanel {

struct PrintPagePlan {
  const PaperSize* paper = &kUnknownPaperSize;  // the catalogue's, or its stand-in
  PageSize portrait;                            // the page upright: what sizes the stickers
  PageSize page;                                // as the sheet lies
  FrameInsets insets;
  PhotoWindow window;
  SheetGeometry sheet;
  // The page inside the sheet's printable area, its proportions kept.
  Placement placement;
};

PrintPagePlan plan_print_page(const PrintConfig& config);

}  // namespace tovanel
