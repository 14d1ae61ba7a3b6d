// Big working buffers mapped for huge pages: every byte of what was asked is
// there, zeroed and writable, on a huge page boundary from 2 MiB up.
#include "imaging/large_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tovanel {
namespace {

TEST(LargePageBuffer, HoldsEveryByteAskedForAlignedFromAHugePageUp) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Sizes around a page and a huge page, where the mapping's ends are cut.
  const std::size_t sizes[] = {
      1, 4095, 4097, kMiB, 2 * kMiB, 2 * kMiB + 1, 2 * kMiB + 4095, 5 * kMiB + 123};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    LargePageBuffer buffer(bytes);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), bytes);
    if (bytes >= kHugePageBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kHugePageBytes, 0u);
    }
    // The first and the last byte of every page, the buffer's last byte too.
    bool zero = true;
    for (std::size_t at = 0; at < bytes; at += 4096) {
      const std::size_t last = std::min(at + 4095, bytes - 1);
      zero = zero && buffer.data()[at] == 0 && buffer.data()[last] == 0;
      buffer.data()[at] = buffer.data()[last] = 0x5a;
    }
    EXPECT_TRUE(zero);
    EXPECT_EQ(buffer.data()[bytes - 1], 0x5a);
  }
}

TEST(LargePageBuffer, MovesItsMemoryAndLeavesTheSourceEmpty) {
  LargePageBuffer first(kHugePageBytes + 10);
  first.data()[kHugePageBytes + 9] = 7;
  LargePageBuffer second(std::move(first));
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);
  ASSERT_EQ(second.size(), kHugePageBytes + 10);
  EXPECT_EQ(second.data()[kHugePageBytes + 9], 7);
  LargePageBuffer third(100);
  third = std::move(second);
  EXPECT_EQ(second.data(), nullptr);
  EXPECT_EQ(third.data()[kHugePageBytes + 9], 7);
  EXPECT_EQ(LargePageBuffer().data(), nullptr);
}

}  // namespace
}  // namespace tovanel
