#pragma once
// The gallery's chance as a test scripts it: each draw takes the next answer;
// with none left it answers the top of the range (page 10, and a shuffle that
// keeps the order). Every range asked for is kept.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "gallery/gallery_random.hpp"

namespace tovanel::testing {

class ScriptedGalleryRandom final : public GalleryRandom {
 public:
  explicit ScriptedGalleryRandom(std::deque<std::uint32_t> answers = {})
      : answers_(std::move(answers)) {}

  std::uint32_t uniform(std::uint32_t low, std::uint32_t high) override {
    asked.emplace_back(low, high);
    if (answers_.empty()) return high;
    const std::uint32_t answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;

 private:
  std::deque<std::uint32_t> answers_;
};

}  // namespace tovanel::testing
