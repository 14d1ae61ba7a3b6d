/*
 * These tests pin the exact text of the selection key, photo pool lines and monitor signature,
 * plus one pool digest, so a change to separators, field order or trimming fails here.
 */
#include "wallpaper/wallpaper_signatures.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(WallpaperSignatures, TheSelectionKeyIsTrimmedSortedAndDistinct) {
  struct Case {
    std::vector<std::string> ids;
    std::string key;
  };
  // Sorting compares characters, not numbers or letters regardless of case: "G1" precedes "g10",
  // which precedes "g2" because '1' < '2'. Entries left empty by trimming add no separator, and
  // U+3000, the ideographic space, counts as whitespace.
  const std::vector<Case> cases = {
      {{" b", "a", "b", ""}, "a|b"},
      {{}, ""},
      {{"  ", "\u3000"}, ""},
      {{"g2\t", "g10", "G1"}, "G1|g10|g2"},
  };
  for (const auto& c : cases) EXPECT_EQ(group_selection_key(c.ids), c.key) << c.key;
}

TEST(WallpaperSignatures, ThePoolSignatureHashesOneLinePerCandidate) {
  PhotoItem p1;
  p1.photo_id = "p1";
  p1.uploaded_at = "2024-01-01 10:00:00";
  EXPECT_EQ(pool_signature_lines({p1}), "p1:2024-01-01 10:00:00:\n");
  // The digest is fixed, so even a dropped trailing newline in the line format would break it.
  EXPECT_EQ(photo_pool_signature({p1}),
            "d698d99a194db6e06b0a12c7886564d0abd01bced420c73d898d78317f12b283");

  PhotoItem p2;
  p2.photo_id = "p2";
  p2.local_original_path = "/a/b.jpg";
  // An unset upload time keeps its colon, hence "p2::", so fields stay in position.
  EXPECT_EQ(pool_signature_lines({p1, p2}), "p1:2024-01-01 10:00:00:\np2::/a/b.jpg\n");
  // Order and every field count.
  EXPECT_NE(photo_pool_signature({p1, p2}), photo_pool_signature({p2, p1}));
  PhotoItem moved = p2;
  moved.local_original_path = "/a/c.jpg";
  EXPECT_NE(photo_pool_signature({p1, p2}), photo_pool_signature({p1, moved}));
}

TEST(WallpaperSignatures, TheMonitorSignatureNamesEachRectangle) {
  MonitorSummary left;
  left.device_path = "xrandr:DP-1";
  left.logical_index = 1;
  // Negative coordinates must keep their sign; this rectangle spans x from -1920 up to 0, where
  // the next begins.
  left.left = -1920;
  left.top = 0;
  left.width = 1920;
  left.height = 1080;
  MonitorSummary right = left;
  right.device_path = "xrandr:HDMI-1";
  right.logical_index = 2;
  right.left = 0;
  right.top = -200;
  right.width = 2560;
  right.height = 1440;
  EXPECT_EQ(monitor_signature_parts({left, right}),
            (std::vector<std::string>{"xrandr:DP-1:1:-1920:0:1920:1080",
                                      "xrandr:HDMI-1:2:0:-200:2560:1440"}));
  EXPECT_EQ(monitor_signature({left, right}),
            "xrandr:DP-1:1:-1920:0:1920:1080|xrandr:HDMI-1:2:0:-200:2560:1440");
  EXPECT_EQ(monitor_signature({}), "");
}

}  // namespace
}  // namespace tovanel
