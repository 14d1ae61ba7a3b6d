#pragma once
// Resampling a picture whose rows arrive from top to bottom, as a decoder
// hands them on: each source row is resampled across as it comes, and each
// output row is made down the rows once the last source row it takes has
// come. Only as many resampled rows as one output row takes are kept, so the
// source never needs to be whole in memory.
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/decoded_image.hpp"
#include "imaging/resample_taps.hpp"

namespace tovanel {

// One pixel as red, green, blue and alpha floats on the 0 to 255 scale; one
// vector register, so a pixel's four channels are weighed in one step.
using PixelLanes = float __attribute__((vector_size(16)));

// An 8-bit row of `layout` (Gray8, GrayAlpha8, Rgb8 or Rgba8) as lanes: grey
// spread to red, green and blue, a missing alpha 255.
void widen_row(const std::uint8_t* row, PixelLayout layout, std::uint32_t width, PixelLanes* out);

// Lanes rounded to bytes (halves up), held within 0 and 255.
void narrow_lanes(const PixelLanes* lanes, std::uint32_t width, std::uint8_t* rgba);

// An axis's taps for resampling rows across, each weight spread over the four
// lanes once, so that a row's pixels are weighed a register at a time.
class LaneTaps {
 public:
  explicit LaneTaps(AxisTaps taps);

  const AxisTaps& taps() const { return taps_; }

  // Output pixels [x0, x1) of `row` (taps().first and count on it) into
  // out[0] .. out[x1 - x0 - 1].
  void across(const PixelLanes* row, std::uint32_t x0, std::uint32_t x1, PixelLanes* out) const;

 private:
  AxisTaps taps_;
  std::vector<PixelLanes> weights_;
};

// How the down pass weighs its rows: with the widest registers the processor
// has, or the portable way only. Both give the same bits; tests compare them.
enum class RowWeighing { Widest, Portable };

class RowResampler {
 public:
  // Output row `y`, `across.to` pixels; the row is valid during the call only.
  using Sink = std::function<void(std::uint32_t y, const PixelLanes* row)>;

  RowResampler(const AxisMap& across, const AxisMap& down, ResampleFilter filter, Sink sink,
               SourceEdge edge = SourceEdge::Cut, RowWeighing weighing = RowWeighing::Widest);

  // The source rows any output row takes: [first_row(), end_row()).
  std::uint32_t first_row() const { return down_.first.front(); }
  std::uint32_t end_row() const { return down_.end(down_.first.size() - 1); }

  // Source row `y`, `across.from` pixels. Rows come in order, each once; rows
  // outside [first_row(), end_row()) are ignored. Every output row whose
  // source rows have all come is made and sunk before this returns.
  void push(std::uint32_t y, const PixelLanes* row);

  // Output rows sunk so far; all of them once end_row() - 1 has come.
  std::uint32_t rows_done() const { return next_; }

 private:
  LaneTaps across_;
  AxisTaps down_;
  Sink sink_;
  std::uint32_t width_;      // output pixels across
  std::uint32_t ring_rows_;  // resampled source rows kept
  std::vector<PixelLanes> ring_;
  std::vector<PixelLanes> out_;
  std::vector<const PixelLanes*> rows_;  // the kept rows of the output row being made
  std::uint32_t next_ = 0;               // the next output row to make
  bool avx_ = false;                     // rows weighed two pixels per register
};

}  // namespace tovanel
