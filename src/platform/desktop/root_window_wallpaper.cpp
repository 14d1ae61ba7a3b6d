#include "platform/desktop/root_window_wallpaper.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/failure_of.hpp"
#include "common/parallel_rows.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/monitor_assignment.hpp"
#include "platform/desktop/root_window_record.hpp"
#include "platform/desktop/screen_picture.hpp"
#include "platform/desktop/x11_connection.hpp"

// After the program's own headers: Xatom.h's names are plain macros.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace tovanel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRootPixmapProperty = "_XROOTPMAP_ID";
constexpr const char* kSetRootPixmapProperty = "ESETROOT_PMAP_ID";

// One colour channel of a true-colour visual.
struct Channel {
  unsigned shift = 0;
  unsigned long top = 0;  // largest value

  explicit Channel(unsigned long mask)
      : shift(mask ? static_cast<unsigned>(std::countr_zero(mask)) : 0),
        top(mask ? mask >> shift : 0) {}
  unsigned long encode(std::uint8_t value) const { return ((value * top + 127) / 255) << shift; }
  // Every value's decoding, for the usual channels of at most 16 bits; empty
  // for wider ones, which decode() takes one at a time.
  std::vector<std::uint8_t> decodings() const {
    std::vector<std::uint8_t> table;
    if (top == 0 || top > 0xFFFF) return table;
    table.resize(top + 1);
    for (unsigned long v = 0; v <= top; ++v) table[v] = decode(v << shift);
    return table;
  }
  std::uint8_t decode(unsigned long pixel) const {
    return top ? static_cast<std::uint8_t>((((pixel >> shift) & top) * 255 + top / 2) / top) : 0;
  }
};

// Whether the image's pixels are 32-bit words in this machine's byte order,
// which the program reads and writes as they are: XPutPixel and XGetPixel,
// one call a pixel, take most of the time of a screen-sized picture.
bool host_order_words(const XImage& image) {
  const int host = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  return image.bits_per_pixel == 32 && image.byte_order == host && image.data != nullptr;
}

// A part of the screen, right and bottom excluded.
struct ScreenArea {
  std::int64_t left, top, right, bottom;
};

// Whether `areas` together cover the whole width x height screen: band by
// band between their top and bottom edges, their spans must join up across.
bool cover_screen(const std::vector<ScreenArea>& areas, std::int64_t width, std::int64_t height) {
  std::vector<std::int64_t> edges{0, height};
  for (const auto& area : areas) {
    edges.push_back(std::clamp<std::int64_t>(area.top, 0, height));
    edges.push_back(std::clamp<std::int64_t>(area.bottom, 0, height));
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const auto& area : areas) {
      if (area.top <= edges[i] && area.bottom >= edges[i + 1]) {
        spans.emplace_back(area.left, area.right);
      }
    }
    std::sort(spans.begin(), spans.end());
    std::int64_t reach = 0;
    for (const auto& [left, right] : spans) {
      if (left > reach) break;
      reach = std::max(reach, right);
    }
    if (reach < width) return false;
  }
  return true;
}

struct XImageDestroy {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using XImagePtr = std::unique_ptr<XImage, XImageDestroy>;

// An X image whose pixel memory is `data`, not Xlib's to free.
struct XImageHeaderDestroy {
  void operator()(XImage* image) const {
    image->data = nullptr;
    XDestroyImage(image);
  }
};

// An X image with pixel memory of its own, in the screen's format.
struct OwnedXImage {
  // Left unset until the pixels are encoded into it, on the threads that do.
  std::unique_ptr<char[]> data;
  std::unique_ptr<XImage, XImageHeaderDestroy> image;  // after `data`: goes first
};

// One monitor's picture made ready before any is drawn: fitted to the
// monitor and turned into the screen's pixels for the part of it on screen.
struct PreparedPicture {
  NativeMonitor monitor;
  fs::path image;
  Result<RgbImage, std::string> fitted = RgbImage{};
  std::optional<OwnedXImage> pixels;  // none when no part is on screen
  ScreenArea area{};
  bool drawn = false;
};

// One call's work on the screen: a screen-sized pixmap that starts as a copy
// of what the root window shows, the pictures drawn into it, then published.
class RootWindowSession final : public MonitorWallpaperSession {
 public:
  // `lost` learns, when the session ends, whether another client ended its
  // connection.
  RootWindowSession(XConnection x, const RootWindowOptions& options, fs::path record_file,
                    bool& lost)
      : x_(std::move(x)), options_(options), record_file_(std::move(record_file)), lost_(lost) {}
  RootWindowSession(const RootWindowSession&) = delete;
  RootWindowSession& operator=(const RootWindowSession&) = delete;
  ~RootWindowSession() override {
    lost_ = x_.lost();
    if (x_.display() == nullptr) return;
    if (gc_ != nullptr) XFreeGC(x_.display(), gc_);
    // Not published: the pixmap goes with the connection.
    if (pixmap_ != 0 && !published_) XFreePixmap(x_.display(), pixmap_);
  }

  Result<std::vector<NativeMonitor>, DesktopError> monitors() override {
    return list_xrandr_monitors(x_);
  }

  NativeMonitor whole_screen() const {
    Display* d = x_.display();
    return NativeMonitor{"screen", 0, 0, DisplayWidth(d, DefaultScreen(d)),
                         DisplayHeight(d, DefaultScreen(d))};
  }

  // Decodes, fits and converts every monitor's picture side by side, and
  // when they cover the screen, writes the desktops' screen picture while
  // they are drawn: the decodes and that file are most of a call's time.
  void prepare(const std::vector<std::pair<NativeMonitor, fs::path>>& pictures) override;
  Result<void, std::string> set_wallpaper(const NativeMonitor& monitor,
                                          const fs::path& image) override;
  Result<void, DesktopError> publish() override;

 private:
  // The screen's size and pixel format, known to the client without a
  // round trip.
  Result<void, std::string> read_screen_format();
  // The screen-sized pixmap, made once; every later call has its outcome.
  Result<void, std::string> ensure_canvas();
  Result<void, std::string> make_canvas();
  // The part of `monitor` on the screen, which X never lets go negative;
  // empty when none of it is.
  ScreenArea on_screen(const NativeMonitor& monitor) const;
  Result<OwnedXImage, std::string> make_x_image(unsigned width, unsigned height) const;
  // Rows [begin_row, end_row) of `image` from `picture`'s part at (from_x,
  // from_y), in the screen's pixel format; safe on any thread.
  void encode_pixels(const RgbImage& picture, std::uint32_t from_x, std::uint32_t from_y,
                     XImage& image, std::size_t begin_row, std::size_t end_row) const;
  // Draws `picture`'s part from (from_x, from_y) into the pixmap at (left,
  // top), width by height.
  Result<void, std::string> put_picture(const RgbImage& picture, std::uint32_t from_x,
                                        std::uint32_t from_y, int left, int top, unsigned width,
                                        unsigned height);
  // Sends `image` to the pixmap at (left, top) and keeps `picture`'s part
  // from (from_x, from_y) for the desktops' screen picture.
  Result<void, std::string> upload(XImage& image, const RgbImage& picture, std::uint32_t from_x,
                                   std::uint32_t from_y, int left, int top);
  // The screen picture of the prepared monitors alone, written to its file
  // on a thread of its own, when they cover the screen.
  void start_screen_picture_file();
  // The screen as the prepared pictures cover it, in their order.
  DecodedImage compose_prepared() const;
  // The program's last screen picture, when a desktop draws it and it still
  // fits the screen, drawn into the pixmap.
  bool put_drawn_screen_picture();
  Result<const DecodedImage*, std::string> decode(const fs::path& image);
  // The screen-sized pixmap as it stands.
  Result<DecodedImage, std::string> capture_screen();
  const std::vector<SpannedPictureSetting*>& settings() {
    if (!settings_) settings_ = available_settings(options_.spanned);
    return *settings_;
  }

  XConnection x_;
  const RootWindowOptions& options_;
  fs::path record_file_;
  int width_ = 0;
  int height_ = 0;
  int depth_ = 0;
  Visual* visual_ = nullptr;
  Pixmap pixmap_ = 0;
  GC gc_ = nullptr;
  bool drawn_ = false;
  bool published_ = false;
  // The desktops' settings that take the screen's picture, looked up once.
  std::optional<std::vector<SpannedPictureSetting*>> settings_;
  // What this session drew, kept beside the pixmap for those settings while
  // every channel has 8 bits (the server keeps such bytes as they are), and
  // where it drew: once the session has drawn the whole screen, its picture
  // needs no read-back from the server.
  std::optional<DecodedImage> kept_;
  std::vector<ScreenArea> covered_;
  std::map<std::string, std::string> images_;
  std::optional<std::pair<fs::path, DecodedImage>> decoded_;
  std::optional<Result<void, std::string>> canvas_;
  std::vector<PreparedPicture> prepared_;
  // Whether the pixmap holds exactly the prepared pictures: every call was
  // prepared and drawn, and none failed.
  bool as_prepared_ = true;
  // The screen picture written ahead, when the prepared monitors cover it.
  std::optional<Result<WrittenScreenPicture, DesktopError>> written_ahead_;
  std::jthread writer_;  // writes written_ahead_; joined before it is read
  bool& lost_;
};

// Another client may end a connection of ours at any moment: a desktop that
// sets its own root picture ends the client the one before names, and X hands
// a freed client's ids to the next client, so a desktop redrawing late can hit
// a connection opened since. The work is then done again on a new connection,
// a few times at most.
constexpr int kConnectionAttempts = 3;

template <typename Work>
Result<void, DesktopError> on_new_connections(Work work) {
  Result<void, DesktopError> outcome;
  for (int attempt = 0; attempt < kConnectionAttempts; ++attempt) {
    bool lost = false;
    outcome = work(lost);
    if (!lost) break;
  }
  return outcome;
}

Result<void, std::string> RootWindowSession::read_screen_format() {
  Display* d = x_.display();
  const int screen = DefaultScreen(d);
  width_ = DisplayWidth(d, screen);
  height_ = DisplayHeight(d, screen);
  depth_ = DefaultDepth(d, screen);
  visual_ = DefaultVisual(d, screen);
  if (visual_->c_class != TrueColor && visual_->c_class != DirectColor) {
    return std::unexpected(std::string("the screen has no true-colour visual"));
  }
  return {};
}

Result<void, std::string> RootWindowSession::ensure_canvas() {
  if (!canvas_) canvas_ = make_canvas();
  return *canvas_;
}

Result<void, std::string> RootWindowSession::make_canvas() {
  TRY(read_screen_format());
  Display* d = x_.display();
  const int screen = DefaultScreen(d);
  pixmap_ = XCreatePixmap(d, x_.root(), static_cast<unsigned>(width_),
                          static_cast<unsigned>(height_), static_cast<unsigned>(depth_));
  gc_ = XCreateGC(d, pixmap_, 0, nullptr);
  const Channel red(visual_->red_mask), green(visual_->green_mask), blue(visual_->blue_mask);
  if (red.top == 255 && green.top == 255 && blue.top == 255 && !settings().empty()) {
    kept_.emplace();
    kept_->width = static_cast<std::uint32_t>(width_);
    kept_->height = static_cast<std::uint32_t>(height_);
    kept_->layout = PixelLayout::Rgb8;
    kept_->pixels.resize(std::size_t{kept_->width} * kept_->height * 3);
  }
  XSetForeground(d, gc_, BlackPixel(d, screen));
  XFillRectangle(d, pixmap_, gc_, 0, 0, static_cast<unsigned>(width_),
                 static_cast<unsigned>(height_));
  XSync(d, False);
  if (x_.take_errors().count > 0) {
    return std::unexpected(std::string("the X server refused a screen-sized pixmap"));
  }

  const auto shown = read_pixmap_property(x_, kRootPixmapProperty);
  auto record = read_root_window_record(record_file_);
  const bool same_display =
      record && *record && (*record)->display == options_.display.value_or("");
  // The earlier pictures still describe the screen while it shows the
  // program's pixmap, or while a desktop draws the program's last screen
  // picture. Such a desktop sets a root pixmap of its own, which may still
  // show an earlier picture of the program's when it redraws late: the
  // picture itself is what the screen shows, or is about to.
  bool described = same_display && shown && (*record)->pixmap == *shown;
  if (!described && same_display && put_drawn_screen_picture()) {
    described = true;
  } else if (shown) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // A stale id fails here (counted, not fatal) and the copy is skipped.
    if (XGetGeometry(d, *shown, &root, &x, &y, &width, &height, &border, &depth) != 0 &&
        depth == static_cast<unsigned>(depth_)) {
      XCopyArea(d, *shown, pixmap_, gc_, 0, 0, std::min(width, static_cast<unsigned>(width_)),
                std::min(height, static_cast<unsigned>(height_)), 0, 0);
    }
  }
  if (described) images_ = std::move((*record)->images);
  XSync(d, False);
  x_.take_errors();  // the geometry probe of a stale id
  return {};
}

bool RootWindowSession::put_drawn_screen_picture() {
  if (settings().empty()) return false;
  const auto drawn = shown_screen_picture(options_.state_folder, settings());
  if (!drawn) return false;
  const auto decoded = decode_image_file(*drawn);
  if (!decoded || decoded->width != static_cast<std::uint32_t>(width_) ||
      decoded->height != static_cast<std::uint32_t>(height_)) {
    return false;
  }
  return put_picture(to_rgb(*decoded), 0, 0, 0, 0, static_cast<unsigned>(width_),
                     static_cast<unsigned>(height_))
      .has_value();
}

Result<OwnedXImage, std::string> RootWindowSession::make_x_image(unsigned width,
                                                                 unsigned height) const {
  OwnedXImage out;
  out.image.reset(XCreateImage(x_.display(), visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                               nullptr, width, height, 32, 0));
  if (!out.image) return std::unexpected(std::string("cannot make an X image"));
  out.data = std::make_unique_for_overwrite<char[]>(
      static_cast<std::size_t>(out.image->bytes_per_line) * height);
  out.image->data = out.data.get();
  return out;
}

void RootWindowSession::encode_pixels(const RgbImage& picture, std::uint32_t from_x,
                                      std::uint32_t from_y, XImage& image, std::size_t begin_row,
                                      std::size_t end_row) const {
  const Channel red(visual_->red_mask), green(visual_->green_mask), blue(visual_->blue_mask);
  // Each channel's 256 values encoded once, not per pixel.
  std::array<unsigned long, 256> reds{}, greens{}, blues{};
  for (unsigned v = 0; v < 256; ++v) {
    reds[v] = red.encode(static_cast<std::uint8_t>(v));
    greens[v] = green.encode(static_cast<std::uint8_t>(v));
    blues[v] = blue.encode(static_cast<std::uint8_t>(v));
  }
  const bool direct = host_order_words(image);
  const auto width = static_cast<unsigned>(image.width);
  for (auto y = static_cast<unsigned>(begin_row); y < end_row; ++y) {
    const std::uint8_t* row =
        picture.pixels.data() + (std::size_t{from_y + y} * picture.width + from_x) * 3;
    char* line = image.data + static_cast<std::size_t>(image.bytes_per_line) * y;
    for (unsigned x = 0; x < width; ++x, row += 3) {
      const unsigned long pixel = reds[row[0]] | greens[row[1]] | blues[row[2]];
      if (direct) {
        const auto word = static_cast<std::uint32_t>(pixel);
        std::memcpy(line + std::size_t{x} * 4, &word, 4);
      } else {
        XPutPixel(&image, static_cast<int>(x), static_cast<int>(y), pixel);
      }
    }
  }
}

Result<void, std::string> RootWindowSession::put_picture(const RgbImage& picture,
                                                         std::uint32_t from_x, std::uint32_t from_y,
                                                         int left, int top, unsigned width,
                                                         unsigned height) {
  auto image = TRY(make_x_image(width, height));
  encode_pixels(picture, from_x, from_y, *image.image, 0, height);
  return upload(*image.image, picture, from_x, from_y, left, top);
}

Result<void, std::string> RootWindowSession::upload(XImage& image, const RgbImage& picture,
                                                    std::uint32_t from_x, std::uint32_t from_y,
                                                    int left, int top) {
  Display* d = x_.display();
  const auto width = static_cast<unsigned>(image.width);
  const auto height = static_cast<unsigned>(image.height);
  XPutImage(d, pixmap_, gc_, &image, 0, 0, left, top, width, height);
  XSync(d, False);
  if (x_.take_errors().count > 0) {
    return std::unexpected(std::string("the X server refused the picture"));
  }
  if (kept_) {
    auto* screen = reinterpret_cast<std::uint8_t*>(kept_->pixels.data());
    for (unsigned y = 0; y < height; ++y) {
      std::memcpy(screen + ((std::size_t(top) + y) * kept_->width + std::size_t(left)) * 3,
                  picture.pixels.data() + (std::size_t{from_y + y} * picture.width + from_x) * 3,
                  std::size_t{width} * 3);
    }
    covered_.push_back({left, top, std::int64_t{left} + width, std::int64_t{top} + height});
  }
  return {};
}

Result<const DecodedImage*, std::string> RootWindowSession::decode(const fs::path& image) {
  if (!decoded_ || decoded_->first != image) {
    decoded_.reset();
    auto pixels = decode_image_file(image);
    if (!pixels) {
      return std::unexpected(pixels.error().message +
                             (pixels.error().cause ? ": " + *pixels.error().cause : ""));
    }
    decoded_.emplace(image, std::move(*pixels));
  }
  return &decoded_->second;
}

ScreenArea RootWindowSession::on_screen(const NativeMonitor& monitor) const {
  ScreenArea area{std::max<std::int64_t>(monitor.left, 0), std::max<std::int64_t>(monitor.top, 0),
                  std::min<std::int64_t>(std::int64_t{monitor.left} + monitor.width, width_),
                  std::min<std::int64_t>(std::int64_t{monitor.top} + monitor.height, height_)};
  if (area.right <= area.left || area.bottom <= area.top) return {0, 0, 0, 0};
  return area;
}

void RootWindowSession::prepare(const std::vector<std::pair<NativeMonitor, fs::path>>& pictures) {
  if (pictures.empty() || !read_screen_format()) return;
  // Each picture decoded once, however many monitors show it.
  std::vector<fs::path> files;
  for (const auto& [monitor, image] : pictures) {
    if (std::find(files.begin(), files.end(), image) == files.end()) files.push_back(image);
  }
  std::vector<Result<DecodedImage, std::string>> decoded(files.size(), DecodedImage{});
  {
    std::vector<std::jthread> decoders;
    for (std::size_t i = 0; i < files.size(); ++i) {
      decoders.emplace_back([&, i] {
        auto pixels = decode_image_file(files[i]);
        if (pixels) {
          decoded[i] = std::move(*pixels);
        } else {
          decoded[i] = std::unexpected(pixels.error().message +
                                       (pixels.error().cause ? ": " + *pixels.error().cause : ""));
        }
      });
    }
    // The server's part meanwhile; set_wallpaper has its outcome.
    (void)ensure_canvas();
  }
  for (const auto& [monitor, image] : pictures) {
    PreparedPicture& entry = prepared_.emplace_back();
    entry.monitor = monitor;
    entry.image = image;
    entry.area = on_screen(monitor);
    if (entry.area.right > entry.area.left) {
      auto pixels = make_x_image(static_cast<unsigned>(entry.area.right - entry.area.left),
                                 static_cast<unsigned>(entry.area.bottom - entry.area.top));
      if (!pixels) {
        entry.fitted = std::unexpected(std::move(pixels.error()));
        continue;
      }
      entry.pixels = std::move(*pixels);
    }
  }
  {
    std::vector<std::jthread> fitters;
    for (std::size_t i = 0; i < prepared_.size(); ++i) {
      fitters.emplace_back([&, i] {
        PreparedPicture& entry = prepared_[i];
        if (!entry.fitted) return;
        const auto file = std::find(files.begin(), files.end(), entry.image) - files.begin();
        const auto& source = decoded[static_cast<std::size_t>(file)];
        if (!source) {
          entry.fitted = std::unexpected(source.error());
          return;
        }
        if (!entry.pixels) return;
        entry.fitted = cover_rgb(*source, static_cast<std::uint32_t>(entry.monitor.width),
                                 static_cast<std::uint32_t>(entry.monitor.height));
      });
    }
  }
  // The file first: it takes longest, and needs none of the X pixels.
  start_screen_picture_file();
  for (auto& entry : prepared_) {
    if (!entry.fitted || !entry.pixels) continue;
    const auto from_x = static_cast<std::uint32_t>(entry.area.left - entry.monitor.left);
    const auto from_y = static_cast<std::uint32_t>(entry.area.top - entry.monitor.top);
    XImage& image = *entry.pixels->image;
    parallel_rows(static_cast<std::size_t>(image.height), [&](std::size_t begin, std::size_t end) {
      encode_pixels(*entry.fitted, from_x, from_y, image, begin, end);
    });
  }
}

void RootWindowSession::start_screen_picture_file() {
  const Channel red(visual_->red_mask), green(visual_->green_mask), blue(visual_->blue_mask);
  if (red.top != 255 || green.top != 255 || blue.top != 255 || settings().empty()) return;
  std::vector<ScreenArea> areas;
  for (const auto& entry : prepared_) {
    if (!entry.fitted) return;
    if (entry.pixels) areas.push_back(entry.area);
  }
  if (!cover_screen(areas, width_, height_)) return;
  // The screen picture written ahead makes the copy of what is drawn needless.
  kept_.reset();
  covered_.clear();
  writer_ = std::jthread([this] {
    written_ahead_.emplace(write_screen_picture_file(compose_prepared(), options_.state_folder));
  });
}

DecodedImage RootWindowSession::compose_prepared() const {
  DecodedImage screen;
  screen.width = static_cast<std::uint32_t>(width_);
  screen.height = static_cast<std::uint32_t>(height_);
  screen.layout = PixelLayout::Rgb8;
  screen.pixels.resize(std::size_t{screen.width} * screen.height * 3);
  auto* out = reinterpret_cast<std::uint8_t*>(screen.pixels.data());
  // In order, as they will be drawn: a later monitor over an earlier one.
  for (const auto& entry : prepared_) {
    if (!entry.pixels) continue;
    const auto from_x = static_cast<std::size_t>(entry.area.left - entry.monitor.left);
    const auto from_y = static_cast<std::size_t>(entry.area.top - entry.monitor.top);
    const auto width = static_cast<std::size_t>(entry.area.right - entry.area.left);
    for (std::int64_t y = entry.area.top; y < entry.area.bottom; ++y) {
      const std::size_t row = from_y + static_cast<std::size_t>(y - entry.area.top);
      std::memcpy(out + (static_cast<std::size_t>(y) * screen.width +
                         static_cast<std::size_t>(entry.area.left)) *
                            3,
                  entry.fitted->pixels.data() + (row * entry.fitted->width + from_x) * 3,
                  width * 3);
    }
  }
  return screen;
}

Result<void, std::string> RootWindowSession::set_wallpaper(const NativeMonitor& monitor,
                                                           const fs::path& image) {
  const auto failed = [&](std::string cause) -> Result<void, std::string> {
    as_prepared_ = false;
    return std::unexpected(std::move(cause));
  };
  if (auto canvas = ensure_canvas(); !canvas) return failed(std::move(canvas.error()));
  const auto prepared = std::find_if(prepared_.begin(), prepared_.end(), [&](const auto& entry) {
    return entry.monitor == monitor && entry.image == image;
  });
  if (prepared != prepared_.end()) {
    if (!prepared->fitted) return failed(prepared->fitted.error());
    if (prepared->pixels) {
      if (auto put =
              upload(*prepared->pixels->image, *prepared->fitted,
                     static_cast<std::uint32_t>(prepared->area.left - monitor.left),
                     static_cast<std::uint32_t>(prepared->area.top - monitor.top),
                     static_cast<int>(prepared->area.left), static_cast<int>(prepared->area.top));
          !put) {
        return failed(std::move(put.error()));
      }
    }
    prepared->drawn = true;
    images_[monitor.device_path] = image.string();
    drawn_ = true;
    return {};
  }

  // Not told ahead: decoded here, and the screen picture is made afresh.
  as_prepared_ = false;
  auto pixels = TRY(decode(image));
  const ScreenArea area = on_screen(monitor);
  if (area.right <= area.left) {
    images_[monitor.device_path] = image.string();
    drawn_ = true;
    return {};
  }
  const RgbImage fitted = cover_rgb(*pixels, static_cast<std::uint32_t>(monitor.width),
                                    static_cast<std::uint32_t>(monitor.height));
  if (auto put = put_picture(fitted, static_cast<std::uint32_t>(area.left - monitor.left),
                             static_cast<std::uint32_t>(area.top - monitor.top),
                             static_cast<int>(area.left), static_cast<int>(area.top),
                             static_cast<unsigned>(area.right - area.left),
                             static_cast<unsigned>(area.bottom - area.top));
      !put) {
    return put;
  }
  images_[monitor.device_path] = image.string();
  drawn_ = true;
  return {};
}

Result<DecodedImage, std::string> RootWindowSession::capture_screen() {
  Display* d = x_.display();
  XImagePtr shot(XGetImage(d, pixmap_, 0, 0, static_cast<unsigned>(width_),
                           static_cast<unsigned>(height_), AllPlanes, ZPixmap));
  if (!shot) return std::unexpected(std::string("cannot read the screen picture back"));
  DecodedImage screen;
  screen.width = static_cast<std::uint32_t>(width_);
  screen.height = static_cast<std::uint32_t>(height_);
  screen.layout = PixelLayout::Rgb8;
  screen.pixels.resize(std::size_t{screen.width} * screen.height * 3);
  const Channel red(visual_->red_mask), green(visual_->green_mask), blue(visual_->blue_mask);
  auto* out = reinterpret_cast<std::uint8_t*>(screen.pixels.data());
  const bool direct = host_order_words(*shot);
  const auto reds = red.decodings(), greens = green.decodings(), blues = blue.decodings();
  const bool tabled = !reds.empty() && !greens.empty() && !blues.empty();
  for (int y = 0; y < height_; ++y) {
    const char* line = shot->data + static_cast<std::size_t>(shot->bytes_per_line) * y;
    for (int x = 0; x < width_; ++x, out += 3) {
      unsigned long pixel = 0;
      if (direct) {
        std::uint32_t word = 0;
        std::memcpy(&word, line + static_cast<std::size_t>(x) * 4, 4);
        pixel = word;
      } else {
        pixel = XGetPixel(shot.get(), x, y);
      }
      if (tabled) {
        out[0] = reds[(pixel >> red.shift) & red.top];
        out[1] = greens[(pixel >> green.shift) & green.top];
        out[2] = blues[(pixel >> blue.shift) & blue.top];
      } else {
        out[0] = red.decode(pixel);
        out[1] = green.decode(pixel);
        out[2] = blue.decode(pixel);
      }
    }
  }
  return screen;
}

Result<void, DesktopError> RootWindowSession::publish() {
  if (!drawn_) return {};
  const auto failed = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kPublishFailed), std::move(cause)});
  };
  // Read back before the root picture is named: once it is, a desktop that
  // sets its own may end this connection at any moment.
  const auto& settings = this->settings();
  const bool ahead = writer_.joinable() && as_prepared_ &&
                     std::all_of(prepared_.begin(), prepared_.end(),
                                 [](const auto& entry) { return entry.drawn; });
  Result<DecodedImage, std::string> screen = DecodedImage{};
  if (!settings.empty() && !ahead) {
    if (kept_ && cover_screen(covered_, width_, height_)) {
      screen = std::move(*kept_);
      kept_.reset();
    } else {
      screen = capture_screen();
    }
  }
  if (x_.lost()) return failed("the X server closed the connection");

  Display* d = x_.display();
  const Window root = x_.root();
  const auto old_root = read_pixmap_property(x_, kRootPixmapProperty);
  const auto old_setroot = read_pixmap_property(x_, kSetRootPixmapProperty);
  const unsigned long id = pixmap_;
  for (const char* name : {kRootPixmapProperty, kSetRootPixmapProperty}) {
    XChangeProperty(d, root, XInternAtom(d, name, False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&id), 1);
  }
  XSetWindowBackgroundPixmap(d, root, pixmap_);
  XClearWindow(d, root);
  // The pixmap this program set before is freed by ending the client that
  // kept it; otherwise every change would leave one screen-sized pixmap
  // behind in the server. Another setter's is left alone: a desktop that
  // draws its own background (caja) may still be drawing from it.
  const auto record = read_root_window_record(record_file_);
  const bool ours = record && *record && old_setroot && (*record)->pixmap == *old_setroot &&
                    (*record)->display == options_.display.value_or("");
  if (ours && old_root && *old_root == *old_setroot && *old_root != pixmap_) {
    XKillClient(d, *old_root);
  }
  XFreeGC(d, gc_);
  gc_ = nullptr;
  // The pixmap must outlive this connection.
  XSetCloseDownMode(d, RetainPermanent);
  XSync(d, False);
  published_ = true;
  x_.take_errors();  // a stale old pixmap makes the kill fail, which is fine

  // The desktops are told only once this connection has ended: a desktop
  // that sets its own root pixmap then ends the client of the one before
  // (caja does), which must not be this connection. One that was already
  // redrawing may have ended it before: its picture then stands, ours is
  // gone with the connection, and nothing of ours is left to free.
  x_.close();
  const bool kept = !x_.lost();
  Result<void, DesktopError> screen_picture;
  if (ahead) {
    writer_.join();
    if (!*written_ahead_) {
      screen_picture = failure_of(*written_ahead_);
    } else if (auto shown = show_screen_picture(std::move(**written_ahead_), options_.state_folder,
                                                settings);
               !shown) {
      screen_picture = failure_of(shown);
    }
  } else if (!screen) {
    screen_picture = std::unexpected(DesktopError{screen.error()});
  } else if (!settings.empty()) {
    if (auto written = write_screen_picture(*screen, options_.state_folder, settings); !written) {
      screen_picture = failure_of(written);
    }
  }
  auto recorded = write_root_window_record(
      record_file_,
      RootWindowRecord{options_.display.value_or(""), kept ? id : 0, std::move(images_)});
  if (!screen_picture) {
    return std::unexpected(failed_because(std::string(kPublishFailed), screen_picture.error()));
  }
  if (!recorded) return failed(recorded.error());
  return {};
}

}  // namespace

bool RootWindowWallpaper::desktop_shows_screen_picture() const {
  return shown_screen_picture(options_.state_folder, options_.spanned).has_value();
}

fs::path RootWindowWallpaper::record_file() const {
  return options_.state_folder / "root-window-wallpaper.txt";
}

Result<std::vector<NativeMonitor>, DesktopError> RootWindowWallpaper::list_attached_monitors() {
  auto x = TRY(XConnection::open(options_.display));
  return list_xrandr_monitors(x);
}

Result<void, DesktopError> RootWindowWallpaper::apply_monitor_wallpapers(
    const std::vector<MonitorWallpaperAssignment>& assignments) {
  return on_new_connections([&](bool& lost) {
    return tovanel::apply_monitor_wallpapers(
        assignments, [&]() -> Result<std::unique_ptr<MonitorWallpaperSession>, DesktopError> {
          auto x = TRY(XConnection::open(options_.display));
          return std::make_unique<RootWindowSession>(std::move(x), options_, record_file(), lost);
        });
  });
}

Result<std::optional<fs::path>, DesktopError> RootWindowWallpaper::current_wallpaper_path() {
  auto x = TRY(XConnection::open(options_.display));
  auto monitors = TRY(list_xrandr_monitors(x));
  const auto main = main_native_monitor(monitors);
  if (!main) return std::nullopt;
  const auto shown = read_pixmap_property(x, kRootPixmapProperty);
  auto record = read_root_window_record(record_file());
  if (!record) {
    return std::unexpected(DesktopError{std::string(kCurrentWallpaperFailed), record.error()});
  }
  if (!*record || (*record)->display != options_.display.value_or("")) return std::nullopt;
  // The screen shows the program's pixmap, or a desktop draws it from the
  // program's last screen picture (and sets a root pixmap of its own).
  if ((!shown || (*record)->pixmap != *shown) && !desktop_shows_screen_picture()) {
    return std::nullopt;
  }
  return recorded_picture(**record, main->device_path);
}

Result<void, DesktopError> RootWindowWallpaper::set_wallpaper_all_monitors(const fs::path& image) {
  if (!path_exists(image)) {
    return std::unexpected(DesktopError{std::string(kDesktopImageMissing) + image.string(), {}});
  }
  return on_new_connections([&](bool& lost) -> Result<void, DesktopError> {
    auto x = TRY(XConnection::open(options_.display));
    RootWindowSession session(std::move(x), options_, record_file(), lost);
    auto monitors = TRY(session.monitors());
    if (monitors.empty()) monitors.push_back(session.whole_screen());
    return set_on_every_monitor(session, monitors, image);
  });
}

}  // namespace tovanel
