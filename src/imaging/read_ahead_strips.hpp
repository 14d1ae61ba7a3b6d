#pragma once
// A photo's strips decoded on a thread of their own, a few strips ahead of
// whoever reads them, so that the decode and the work on the rows it gives
// run side by side instead of in turn.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "imaging/strip_reader.hpp"

namespace tovanel {

class ReadAheadStrips final : public StripReader {
 public:
  // `ahead` strips at most are decoded and waiting at any time (at least 1).
  explicit ReadAheadStrips(std::unique_ptr<StripReader> inner, std::size_t ahead = 4);
  ReadAheadStrips(const ReadAheadStrips&) = delete;
  ReadAheadStrips& operator=(const ReadAheadStrips&) = delete;
  ~ReadAheadStrips() override;

  PixelSize full() const override { return full_; }
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  PixelLayout layout() const override { return layout_; }
  std::uint32_t position() const override { return position_; }
  Result<std::span<const std::uint8_t* const>, DecodeError> next() override;
  Result<void, DecodeError> restart() override;

 private:
  struct Slot {
    // Left as they are until the decoder writes them: a page is touched by
    // the thread that fills it, and only once it is needed.
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint8_t* targets[kMaxStripRows] = {};
    const std::uint8_t* rows[kMaxStripRows] = {};
    std::uint32_t count = 0;
  };

  void start();
  void stop();
  void decode_ahead(std::stop_token stop);

  std::unique_ptr<StripReader> inner_;
  PixelSize full_;
  std::uint32_t width_;
  std::uint32_t height_;
  PixelLayout layout_;
  std::size_t row_bytes_;
  std::vector<Slot> slots_;  // a ring: filled from head_ + count_ on, read from head_

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t head_ = 0;   // the oldest slot decoded and not yet let go
  std::size_t count_ = 0;  // slots decoded and waiting, the one being read among them
  bool reading_ = false;   // the reader holds the head slot
  bool ended_ = false;     // the inner reader gave its last strip
  std::optional<DecodeError> failure_;
  std::uint32_t position_ = 0;
  std::jthread worker_;  // last: it stops and joins before the rest goes
};

}  // namespace tovanel
