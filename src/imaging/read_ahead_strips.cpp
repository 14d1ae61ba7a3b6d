/*
 * Runs an inner strip reader on a worker thread and hands its strips out in order from a ring of
 * slots. The worker fills the slot after the counted ones and raises count_; next() lends the head
 * slot to the caller and lets it go on the following call. The mutex guards the ring's state but
 * is not held while decoding. inner_ belongs to the worker while it runs, so restart() stops the
 * thread before touching it.
 */
#include "imaging/read_ahead_strips.hpp"

#include <algorithm>
#include <cstring>

namespace tovanel {

ReadAheadStrips::ReadAheadStrips(std::unique_ptr<StripReader> inner, std::size_t ahead)
    : inner_(std::move(inner)),
      full_(inner_->full()),
      width_(inner_->width()),
      height_(inner_->height()),
      layout_(inner_->layout()),
      row_bytes_(std::size_t{width_} * bytes_per_pixel(layout_)),
      slots_(std::max<std::size_t>(ahead, 1)) {
  // The row pointers are fixed once here: targets for the decoder to write through, rows as the
  // read-only view next() hands out.
  for (Slot& slot : slots_) {
    slot.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(row_bytes_ * kMaxStripRows);
    for (std::uint32_t i = 0; i < kMaxStripRows; ++i) {
      slot.targets[i] = slot.bytes.get() + i * row_bytes_;
      slot.rows[i] = slot.targets[i];
    }
  }
  start();
}

ReadAheadStrips::~ReadAheadStrips() {
  stop();
}

void ReadAheadStrips::start() {
  // No worker runs at this point, so the state is reset without the lock; the thread must start
  // last.
  head_ = 0;
  count_ = 0;
  reading_ = false;
  ended_ = false;
  failure_.reset();
  position_ = 0;
  worker_ = std::jthread([this](std::stop_token stop) { decode_ahead(stop); });
}

void ReadAheadStrips::stop() {
  // After a failed restart the thread is already joined, and joining it again would throw.
  if (!worker_.joinable()) return;
  worker_.request_stop();
  worker_.join();
}

void ReadAheadStrips::decode_ahead(std::stop_token stop) {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [&] { return count_ < slots_.size(); })) return;
      // The reader only ever holds slots already counted, so this one is ours.
      index = (head_ + count_) % slots_.size();
    }
    // Decoded straight into the slot.
    Slot& slot = slots_[index];
    auto filled = inner_->next_into(slot.targets);
    if (filled) slot.count = *filled;
    std::lock_guard lock(mutex_);
    if (!filled) {
      failure_ = std::move(filled.error());
    } else if (*filled == 0) {
      ended_ = true;
    } else {
      // Raising the count under the lock is what publishes the slot's rows and its count to the
      // reader.
      ++count_;
    }
    changed_.notify_all();
    if (!filled || *filled == 0) return;
  }
}

Result<std::span<const std::uint8_t* const>, DecodeError> ReadAheadStrips::next() {
  std::unique_lock lock(mutex_);
  // The rows given out by the previous call are valid only until here, as the worker may overwrite
  // them once the count drops.
  if (reading_) {
    // The strip handed out last is let go, for the decoder to fill again.
    head_ = (head_ + 1) % slots_.size();
    --count_;
    reading_ = false;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return count_ > 0 || failure_ || ended_; });
  // The strips decoded before a failure come first.
  if (count_ > 0) {
    reading_ = true;
    const Slot& slot = slots_[head_];
    position_ += slot.count;
    return std::span<const std::uint8_t* const>(slot.rows, slot.count);
  }
  // The failure is copied, not moved, so later calls report it again.
  if (failure_) return std::unexpected(*failure_);
  return std::span<const std::uint8_t* const>();
}

Result<void, DecodeError> ReadAheadStrips::restart() {
  stop();
  if (auto again = inner_->restart(); !again) {
    std::lock_guard lock(mutex_);
    failure_ = again.error();
    count_ = 0;
    reading_ = false;
    return again;
  }
  start();
  return {};
}

}  // namespace tovanel
