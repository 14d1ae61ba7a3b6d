#include "wallpaper/preserve_blur.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/gaussian_blur.hpp"
#include "imaging/large_pages.hpp"
#include "imaging/read_ahead_strips.hpp"
#include "imaging/row_resampler.hpp"
#include "imaging/strip_reader.hpp"
#include "wallpaper/background_tint.hpp"

namespace tovanel {

namespace {

constexpr std::uint32_t kWorkWidth = 960;
constexpr std::uint32_t kWorkHeight = 540;
// A blur of sigma leaves nothing finer than sigma, so the blurred working
// image loses nothing when it is made this many times smaller on each side
// and blurred with sigma shrunk alike; only its one enlargement then works at
// the monitor's size.
constexpr std::uint32_t kWorkReduction = 4;
constexpr std::uint32_t kFillWidth = kWorkWidth / kWorkReduction;
constexpr std::uint32_t kFillHeight = kWorkHeight / kWorkReduction;

std::uint32_t rounded_side(double value) {
  const double r = std::round(value);
  if (!(r >= 1)) return 1;
  if (r > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// The photo's size covering the 960 x 540 working image, the aspect kept.
PixelSize working_cover(std::uint32_t width, std::uint32_t height) {
  const double sw = std::max<std::uint32_t>(width, 1);
  const double sh = std::max<std::uint32_t>(height, 1);
  const double factor = std::max(kWorkWidth / sw, kWorkHeight / sh);
  return {std::max(rounded_side(sw * factor), kWorkWidth),
          std::max(rounded_side(sh * factor), kWorkHeight)};
}

DecodedImage blank_rgba(std::uint32_t width, std::uint32_t height) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = PixelLayout::Rgba8;
  image.pixels.assign(std::size_t{width} * height * 4, std::byte{0});
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = std::byte{255};
  return image;
}

bool has_alpha(PixelLayout layout) {
  return channel_count(layout) == 2 || channel_count(layout) == 4;
}

// The centred 960 x 540 cut of the photo's cover along one axis, on the
// decoded rows: where it begins and how many decoded pixels one of its pixels
// spans. The cover spans the whole photo, as the decoded rows do.
struct CutAxis {
  std::uint32_t decoded;
  double begin;
  double per_pixel;
};

CutAxis cut_axis(std::uint32_t decoded, PixelSize full, bool across) {
  const PixelSize cover = working_cover(full.width, full.height);
  const std::uint32_t side = across ? cover.width : cover.height;
  const std::uint32_t work = across ? kWorkWidth : kWorkHeight;
  const double per_pixel = double(decoded) / side;
  return {decoded, double((side - work) / 2) * per_pixel, per_pixel};
}

// Reduced working pixel i covers [i * k, (i + 1) * k) of the cut.
AxisMap reduced_axis(const CutAxis& cut, std::uint32_t work) {
  return {cut.decoded, work / kWorkReduction, kWorkReduction * cut.per_pixel, cut.begin};
}

// The first or the last pixel of the cut at full working size: what the blur
// at that size repeats beyond the cut's edge.
AxisMap edge_axis(const CutAxis& cut, std::uint32_t work, bool last) {
  return {cut.decoded, 1, cut.per_pixel, cut.begin + (last ? work - 1 : 0) * cut.per_pixel};
}

// The blurred and tinted fill of a render, made from the photo's rows: the
// photo's cover of the reduced working image (Triangle), blurred, and at each
// pixel asked for, stretched to the render's size (Catmull-Rom). Beyond its
// edges the blur sees what a blur of the full working image sees there, its
// edge pixels repeated, so that the reduction shows at the edges no more than
// inside. A row of the fill can be drawn once the photo's rows reach far
// enough down for its blur.
class BlurredFill {
 public:
  BlurredFill(PixelSize decoded, PixelSize full, std::uint32_t width, std::uint32_t height)
      : across_cut_(cut_axis(decoded.width, full, true)),
        down_cut_(cut_axis(decoded.height, full, false)),
        blur_(kFillWidth, kFillHeight, blur_sigma_for(width, height) / double(kWorkReduction)),
        left_(edge(true, false), reduced(false), kCut, column_of(left_column_), kBeyond),
        right_(edge(true, true), reduced(false), kCut, column_of(right_column_), kBeyond),
        corners_{
            {edge(true, false), edge(false, false), kCut, corner_of(corners_seen_[0]), kBeyond},
            {edge(true, true), edge(false, false), kCut, corner_of(corners_seen_[1]), kBeyond},
            {edge(true, false), edge(false, true), kCut, corner_of(corners_seen_[2]), kBeyond},
            {edge(true, true), edge(false, true), kCut, corner_of(corners_seen_[3]), kBeyond},
        },
        top_(
            reduced(true), edge(false, false), kCut,
            [this](std::uint32_t, const PixelLanes* line) {
              blur_.set_above(line, corners_seen_[0], corners_seen_[1]);
              top_done_ = true;
            },
            kBeyond),
        bottom_(
            reduced(true), edge(false, true), kCut,
            [this](std::uint32_t, const PixelLanes* line) {
              blur_.set_below(line, corners_seen_[2], corners_seen_[3]);
              bottom_done_ = true;
            },
            kBeyond),
        reducer_(
            reduced(true), reduced(false), kCut,
            [this](std::uint32_t y, const PixelLanes* row) {
              blur_.add(row, left_column_[y], right_column_[y]);
            },
            kBeyond),
        across_(axis_taps(whole_axis(kFillWidth, width), ResampleFilter::CatmullRom)),
        down_(axis_taps(whole_axis(kFillHeight, height), ResampleFilter::CatmullRom)),
        line_(kFillWidth),
        lanes_(width) {}
  // The reducers' sinks point here.
  BlurredFill(const BlurredFill&) = delete;
  BlurredFill& operator=(const BlurredFill&) = delete;

  void push(std::uint32_t y, const PixelLanes* row) {
    // The edges before the rows whose blur repeats them.
    for (RowResampler& corner : corners_) corner.push(y, row);
    left_.push(y, row);
    right_.push(y, row);
    top_.push(y, row);
    bottom_.push(y, row);
    reducer_.push(y, row);
  }

  // Whether row `y` of the render can be drawn.
  bool ready(std::uint32_t y) const {
    if (!top_done_) return false;
    const std::uint32_t last = down_.end(y) - 1;
    if (!blur_.ready(last)) return false;
    // Rows blurred down from below the last one take the line below it.
    return bottom_done_ || blur_.added() < kFillHeight;
  }

  // Columns [x0, x1) of row `y` of the fill, tinted, into `rgba`.
  void draw(std::uint32_t y, std::uint32_t x0, std::uint32_t x1, std::uint8_t* rgba) {
    if (x1 <= x0) return;
    if (line_y_ != y) {
      std::fill(line_.begin(), line_.end(), PixelLanes{0, 0, 0, 0});
      const float* weights = down_.weights_of(y);
      for (std::uint32_t k = 0; k < down_.count[y]; ++k) {
        const PixelLanes* row = blur_.row(down_.first[y] + k);
        for (std::uint32_t x = 0; x < kFillWidth; ++x) line_[x] += weights[k] * row[x];
      }
      line_y_ = y;
    }
    across_.across(line_.data(), x0, x1, lanes_.data());
    narrow_lanes(lanes_.data(), x1 - x0, rgba);
    tint_.apply(rgba, x1 - x0);
  }

 private:
  // The cover of the working image is made with the Triangle filter, the
  // photo's edge pixels repeating where it reaches past them.
  static constexpr ResampleFilter kCut = ResampleFilter::Triangle;
  static constexpr SourceEdge kBeyond = SourceEdge::Repeat;

  AxisMap reduced(bool across) const {
    return across ? reduced_axis(across_cut_, kWorkWidth) : reduced_axis(down_cut_, kWorkHeight);
  }
  AxisMap edge(bool across, bool last) const {
    return across ? edge_axis(across_cut_, kWorkWidth, last)
                  : edge_axis(down_cut_, kWorkHeight, last);
  }
  RowResampler::Sink column_of(std::vector<PixelLanes>& column) {
    column.resize(kFillHeight);
    return [&column](std::uint32_t y, const PixelLanes* pixel) { column[y] = pixel[0]; };
  }
  static RowResampler::Sink corner_of(PixelLanes& corner) {
    return [&corner](std::uint32_t, const PixelLanes* pixel) { corner = pixel[0]; };
  }

  CutAxis across_cut_;
  CutAxis down_cut_;
  GaussianRows blur_;
  std::vector<PixelLanes> left_column_;
  std::vector<PixelLanes> right_column_;
  PixelLanes corners_seen_[4] = {};  // top left, top right, bottom left, bottom right
  bool top_done_ = false;
  bool bottom_done_ = false;
  RowResampler left_;
  RowResampler right_;
  RowResampler corners_[4];
  RowResampler top_;
  RowResampler bottom_;
  RowResampler reducer_;
  LaneTaps across_;
  AxisTaps down_;
  std::vector<PixelLanes> line_;  // the working rows blended down for row line_y_
  std::uint32_t line_y_ = UINT32_MAX;
  std::vector<PixelLanes> lanes_;
  BackgroundTint tint_;
};

// A chunk of rows a little short of a huge page takes the whole page, which
// it could not have otherwise; a small one stays as it is.
std::size_t whole_huge_pages(std::size_t bytes) {
  if (bytes < kHugePageBytes / 2) return bytes;
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// The photo resampled (Lanczos3) to its fitted size, a row at a time: rows
// wait in order until the render takes them, and their memory is used again.
// They wait as RGBA, the render's own layout, so an opaque photo's row goes
// into the render as one copy. A few hundred rows may wait at once; their
// memory comes a huge page's worth of rows at a time.
class FittedRows {
 public:
  FittedRows(PixelSize decoded, FitPlacement fit, PixelLayout layout)
      : width_(fit.width),
        opaque_(!has_alpha(layout)),
        row_bytes_(std::size_t{fit.width} * 4),
        chunk_rows_(std::clamp<std::size_t>(kHugePageBytes / row_bytes_, 1, fit.height)),
        chunk_bytes_(whole_huge_pages(chunk_rows_ * row_bytes_)) {
    if (decoded.width != fit.width || decoded.height != fit.height) {
      resampler_.emplace(whole_axis(decoded.width, fit.width),
                         whole_axis(decoded.height, fit.height), ResampleFilter::Lanczos3,
                         [this](std::uint32_t, const PixelLanes* row) { keep(row); });
    }
  }
  // The resampler's sink points here.
  FittedRows(const FittedRows&) = delete;
  FittedRows& operator=(const FittedRows&) = delete;

  // Whether every pixel of the photo is opaque.
  bool opaque() const { return opaque_; }

  void push(std::uint32_t y, const PixelLanes* row) {
    if (resampler_) {
      resampler_->push(y, row);
    } else {
      keep(row);
    }
  }

  // Rows made so far.
  std::uint32_t made() const { return made_; }
  // The oldest row not yet taken.
  const std::uint8_t* front() const { return waiting_.front(); }
  void pop() {
    spare_.push_back(waiting_.front());
    waiting_.pop_front();
  }

 private:
  void keep(const PixelLanes* row) {
    if (spare_.empty()) {
      // A whole chunk at once, the rows of the chunk before all waiting.
      const LargePageBuffer& chunk = chunks_.emplace_back(chunk_bytes_);
      for (std::size_t i = chunk_rows_; i-- > 0;) spare_.push_back(chunk.data() + i * row_bytes_);
    }
    std::uint8_t* memory = spare_.back();
    spare_.pop_back();
    narrow_lanes(row, width_, memory);
    waiting_.push_back(memory);
    ++made_;
  }

  std::uint32_t width_;
  bool opaque_;
  std::size_t row_bytes_;
  std::size_t chunk_rows_;
  std::size_t chunk_bytes_;
  std::optional<RowResampler> resampler_;
  std::vector<LargePageBuffer> chunks_;
  std::deque<std::uint8_t*> waiting_;
  std::vector<std::uint8_t*> spare_;
  std::uint32_t made_ = 0;
};

}  // namespace

struct PreserveBlurRender::Parts {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool draw_photo = true;
  std::unique_ptr<StripReader> source;
  std::optional<DecodedImage> background;  // the tool's, when it made one

  // Made anew each time the rows are read from the top.
  FitPlacement fit{0, 0, 0, 0};
  std::optional<BlurredFill> fill;  // without the tool's background
  std::optional<FittedRows> photo;
  std::vector<PixelLanes> lanes;
  std::uint32_t next_row = 0;
  bool started = false;

  std::vector<std::uint8_t> strip;
  const std::uint8_t* pointers[kMaxStripRows] = {};

  Result<void, std::string> start() {
    if (started) {
      if (auto again = source->restart(); !again) {
        return std::unexpected(text(again.error()));
      }
    }
    started = true;
    next_row = 0;
    const PixelSize decoded{source->width(), source->height()};
    const PixelSize full = source->full();
    lanes.resize(decoded.width);
    fill.reset();
    photo.reset();
    if (!background) fill.emplace(decoded, full, width, height);
    fit = draw_photo ? contain_placement(full.width, full.height, width, height)
                     : FitPlacement{0, 0, 0, 0};
    if (draw_photo) photo.emplace(decoded, fit, source->layout());
    return {};
  }

  bool photo_on(std::uint32_t y) const { return photo && y >= fit.top && y - fit.top < fit.height; }

  bool ready(std::uint32_t y) const {
    if (fill && !fill->ready(y)) return false;
    return !photo_on(y) || photo->made() > y - fit.top;
  }

  // Reads the photo on by one strip.
  Result<void, std::string> read_on() {
    auto strip = source->next();
    if (!strip) return std::unexpected(text(strip.error()));
    if (strip->empty()) return std::unexpected(std::string("the photo ended before the render"));
    const std::uint32_t first = source->position() - static_cast<std::uint32_t>(strip->size());
    for (std::size_t i = 0; i < strip->size(); ++i) {
      const auto y = first + static_cast<std::uint32_t>(i);
      widen_row((*strip)[i], source->layout(), static_cast<std::uint32_t>(lanes.size()),
                lanes.data());
      if (fill) fill->push(y, lanes.data());
      if (photo) photo->push(y, lanes.data());
    }
    return {};
  }

  void draw(std::uint32_t y, std::uint8_t* row) {
    const std::size_t row_bytes = std::size_t{width} * 4;
    const bool on = photo_on(y);
    const bool over = background || (photo && !photo->opaque());
    if (background) {
      std::memcpy(row, background->pixels.data() + y * row_bytes, row_bytes);
    } else if (on && !over) {
      fill->draw(y, 0, fit.left, row);
      const std::uint32_t right = fit.left + fit.width;
      fill->draw(y, right, width, row + std::size_t{right} * 4);
    } else {
      fill->draw(y, 0, width, row);
    }
    if (!on) return;
    std::uint8_t* under = row + std::size_t{fit.left} * 4;
    if (photo->opaque()) {
      std::memcpy(under, photo->front(), std::size_t{fit.width} * 4);
    } else {
      blend_over_row(under, photo->front(), fit.width);
    }
    photo->pop();
  }
};

namespace {

// The tool's background when it made one of the right size and layout.
std::optional<DecodedImage> tool_background(const BackgroundTool& tool,
                                            const std::filesystem::path& source,
                                            std::uint32_t width, std::uint32_t height) {
  if (!tool) return std::nullopt;
  auto made = tool(source, width, height, blur_sigma_for(width, height));
  if (made && made->width == width && made->height == height &&
      made->layout == PixelLayout::Rgba8) {
    return std::move(*made);
  }
  return std::nullopt;
}

std::unique_ptr<PreserveBlurRender::Parts> new_parts(std::uint32_t width, std::uint32_t height,
                                                     std::optional<DecodedImage> background) {
  auto parts = std::make_unique<PreserveBlurRender::Parts>();
  parts->width = std::max(width, 1u);
  parts->height = std::max(height, 1u);
  parts->background = std::move(background);
  return parts;
}

bool usable(const DecodedImage& photo) {
  return photo.width != 0 && photo.height != 0 &&
         photo.pixels.size() ==
             std::size_t{photo.width} * photo.height * bytes_per_pixel(photo.layout);
}

DecodedImage tinted_blank(std::uint32_t width, std::uint32_t height) {
  DecodedImage blank = blank_rgba(width, height);
  apply_background_tint(blank);
  return blank;
}

// The render of a photo's rows, over `background` or over their own fill.
PreserveBlurRender render_rows(std::unique_ptr<StripReader> rows,
                               std::optional<DecodedImage> background, std::uint32_t width,
                               std::uint32_t height, bool draw_photo = true) {
  auto parts = new_parts(width, height, std::move(background));
  parts->source = std::move(rows);
  parts->draw_photo = draw_photo;
  return PreserveBlurRender(std::move(parts));
}

// A photo in memory that has no pixels renders as the plain tinted fill.
PreserveBlurRender render_image(const DecodedImage& photo, std::optional<DecodedImage> background,
                                std::uint32_t width, std::uint32_t height, bool draw_photo = true) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  if (!usable(photo)) {
    return render_rows(nullptr, background ? std::move(background) : tinted_blank(width, height),
                       width, height);
  }
  return render_rows(std::make_unique<ImageStrips>(photo), std::move(background), width, height,
                     draw_photo);
}

DecodedImage whole(PreserveBlurRender& render) {
  // Rows from a picture in memory cannot fail.
  auto image = rows_to_image(render);
  return image ? std::move(*image) : tinted_blank(render.width(), render.height());
}

}  // namespace

std::uint32_t blur_sigma_for(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t side = std::max(width, height);
  if (side >= 3840) return 36;
  if (side >= 2560) return 28;
  return 22;
}

PreserveBlurRender::PreserveBlurRender(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
  parts_->strip.resize(std::size_t{parts_->width} * 4 * kMaxStripRows);
}
PreserveBlurRender::PreserveBlurRender(PreserveBlurRender&&) noexcept = default;
PreserveBlurRender& PreserveBlurRender::operator=(PreserveBlurRender&&) noexcept = default;
PreserveBlurRender::~PreserveBlurRender() = default;

std::uint32_t PreserveBlurRender::width() const {
  return parts_->width;
}

std::uint32_t PreserveBlurRender::height() const {
  return parts_->height;
}

RowSource::Strip PreserveBlurRender::rows(std::uint32_t first, std::uint32_t count) {
  Parts& parts = *parts_;
  count = std::min({count, kMaxStripRows, parts.height - std::min(first, parts.height)});
  const std::size_t row_bytes = std::size_t{parts.width} * 4;
  if (!parts.source) {
    // Nothing to read: the background is the render.
    for (std::uint32_t i = 0; i < count; ++i) {
      parts.pointers[i] = reinterpret_cast<const std::uint8_t*>(parts.background->pixels.data()) +
                          (std::size_t{first} + i) * row_bytes;
    }
    return parts.pointers;
  }
  if (first == 0 || !parts.started) {
    TRY(parts.start());
  }
  if (first != parts.next_row) {
    return std::unexpected(std::string("the render's rows are read in order"));
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t y = first + i;
    while (!parts.ready(y)) {
      TRY(parts.read_on());
    }
    std::uint8_t* row = parts.strip.data() + i * row_bytes;
    parts.draw(y, row);
    parts.pointers[i] = row;
    parts.next_row = y + 1;
  }
  return parts.pointers;
}

DecodedImage render_blur_background(const DecodedImage& photo, std::uint32_t width,
                                    std::uint32_t height) {
  PreserveBlurRender fill = render_image(photo, std::nullopt, width, height, false);
  return whole(fill);
}

FitPlacement contain_placement(std::uint32_t width, std::uint32_t height,
                               std::uint32_t target_width, std::uint32_t target_height) {
  const double sw = std::max<std::uint32_t>(width, 1);
  const double sh = std::max<std::uint32_t>(height, 1);
  const double scale = std::min(target_width / sw, target_height / sh);
  FitPlacement placement;
  placement.width = rounded_side(sw * scale);
  placement.height = rounded_side(sh * scale);
  placement.left = placement.width < target_width ? (target_width - placement.width) / 2 : 0;
  placement.top = placement.height < target_height ? (target_height - placement.height) / 2 : 0;
  return placement;
}

DecodedImage render_background(const DecodedImage& photo, const std::filesystem::path& source,
                               std::uint32_t width, std::uint32_t height,
                               const BackgroundTool& tool) {
  if (auto made = tool_background(tool, source, width, height)) return std::move(*made);
  return render_blur_background(photo, width, height);
}

PixelSize preserve_blur_decode_size(PixelSize full, std::uint32_t width, std::uint32_t height) {
  const FitPlacement fit =
      contain_placement(full.width, full.height, std::max(width, 1u), std::max(height, 1u));
  const PixelSize cover = working_cover(full.width, full.height);
  return {std::max(fit.width, cover.width), std::max(fit.height, cover.height)};
}

DecodedImage render_preserve_blur(const DecodedImage& photo, const std::filesystem::path& source,
                                  std::uint32_t width, std::uint32_t height,
                                  const BackgroundTool& tool) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  PreserveBlurRender render =
      render_image(photo, tool_background(tool, source, width, height), width, height);
  return whole(render);
}

Result<PreserveBlurRender, DecodeError> render_preserve_blur_file(
    const std::filesystem::path& source, std::uint32_t width, std::uint32_t height,
    const BackgroundTool& tool, unsigned decode_threads) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  auto background = tool_background(tool, source, width, height);
  // Kept by the reader, to choose the same scale when the rows start again.
  const WantedSize wanted = [width, height](PixelSize full) {
    return preserve_blur_decode_size(full, width, height);
  };
  // A JPEG is decoded reduced, a strip at a time, as the render's rows are
  // asked for; its decoder runs a few strips ahead on a thread of its own
  // while the render works on the strips before.
  if (auto streamed = open_jpeg_strips_at_least(source, wanted, JpegScales::Eighths)) {
    if (!*streamed) return std::unexpected(std::move(streamed->error()));
    return render_rows(std::make_unique<ReadAheadStrips>(std::move(**streamed)),
                       std::move(background), width, height);
  }
  // Other files decode whole; only the fitted photo and the background's
  // working image are drawn from the pixels, so never larger than those.
  auto reduced =
      TRY(decode_image_file_at_least(source, wanted, JpegScales::Eighths, decode_threads));
  if (!usable(reduced.image))
    return render_image(reduced.image, std::move(background), width, height);
  return render_rows(std::make_unique<ImageStrips>(std::move(reduced.image), reduced.full),
                     std::move(background), width, height);
}

}  // namespace tovanel
