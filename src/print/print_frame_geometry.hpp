#pragma once
// Where a frame lies on the page, in page pixels at 300 dpi: the geometry the
// Print Studio previews draw too. It comes from ui/src/print/frameGeometry.json,
// compiled into the program, so the print and its previews share one table.
#include <cstdint>
#include <optional>
#include <string_view>

#include "print/print_frames.hpp"
#include "print/print_page.hpp"

namespace tovanel {

// A frame is its pattern from the page edge inward to the photo window. With
// a mat colour the pattern is a band `extra` pixels wide and the mat (the
// border thickness and the inner margin) is that colour; without one the
// pattern reaches the window. A few frames have fixed insets instead.
struct FrameGeometry {
  std::uint32_t extra = 0;
  std::optional<Rgba> mat;
  std::optional<FrameInsets> insets;
};

// The table's entry for `frame_id`; an id it does not list has no band, no
// mat and no extra inset.
const FrameGeometry& print_frame_geometry(std::string_view frame_id);

}  // namespace tovanel
