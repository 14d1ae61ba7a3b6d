// The thumbnail file: where it lies, what kind of JPEG it is, and that a
// failure leaves the old file whole.
#include "storage/local_thumbnail.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "imaging/image_decoding.hpp"
#include "imaging/png_encoder.hpp"
#include "support/data_dirs_fixture.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::data_dirs_under;
using testing::file_names_in;

struct JpegFacts {
  bool jfif = false;
  bool progressive = true;
  std::vector<std::pair<int, int>> sampling;
  std::array<unsigned, 8> first_luma_row{};
  unsigned width = 0, height = 0;
  int components = 0;
};

JpegFacts read_jpeg_facts(const fs::path& path) {
  JpegFacts facts;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return facts;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_read_header(&cinfo, TRUE);
  facts.jfif = cinfo.saw_JFIF_marker;
  facts.progressive = cinfo.progressive_mode;
  facts.width = cinfo.image_width;
  facts.height = cinfo.image_height;
  facts.components = cinfo.num_components;
  for (int i = 0; i < cinfo.num_components; ++i) {
    facts.sampling.emplace_back(cinfo.comp_info[i].h_samp_factor, cinfo.comp_info[i].v_samp_factor);
  }
  for (int i = 0; i < 8; ++i) facts.first_luma_row[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
  jpeg_destroy_decompress(&cinfo);
  return facts;
}

// The marker bytes of the file's segments up to the first scan.
std::vector<std::string> segments_before_scan(const std::string& bytes) {
  std::vector<std::string> segments;
  size_t at = 2;
  while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    const size_t length = (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                          static_cast<unsigned char>(bytes[at + 3]);
    segments.push_back(bytes.substr(at, 2 + length));
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  return segments;
}

TEST(LocalThumbnail, WritesABaselineJfifJpegWithStandardTables) {
  TempDir dir;
  const AppDataDirs dirs = data_dirs_under(dir.path());
  const fs::path source = dir.path() / "source.png";
  testing::write_solid_png(source, 4000, 3000, {90, 140, 200});
  const auto made = make_local_thumbnail(dirs, "u:1", "g/1", "a/b:c", source);
  const fs::path expected =
      dir.path() / "users" / "u_1" / "groups" / "g_1" / "thumbnails" / "a_b_c.jpg";
  ASSERT_EQ(made, expected.string());
  EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const JpegFacts facts = read_jpeg_facts(expected);
  EXPECT_TRUE(facts.jfif);
  EXPECT_FALSE(facts.progressive);
  EXPECT_EQ(facts.width, 512u);
  EXPECT_EQ(facts.height, 384u);
  EXPECT_EQ(facts.components, 3);
  EXPECT_EQ(facts.sampling, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
  EXPECT_EQ(facts.first_luma_row, (std::array<unsigned, 8>{6, 4, 4, 6, 9, 14, 18, 22}));

  // Baseline frame, and the standard luminance DC table (JPEG Annex K.3).
  const auto segments = segments_before_scan(testing::read_file(expected));
  bool baseline = false;
  bool standard_dc = false;
  const std::string k3_counts("\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00",
                              16);
  for (const std::string& s : segments) {
    if (static_cast<unsigned char>(s[1]) == 0xC0) baseline = true;
    if (static_cast<unsigned char>(s[1]) == 0xC4 && s.size() > 5 + 16 && s[4] == 0x00 &&
        s.substr(5, 16) == k3_counts) {
      standard_dc = true;
    }
  }
  EXPECT_TRUE(baseline);
  EXPECT_TRUE(standard_dc);

  auto decoded = decode_image_file(expected);
  ASSERT_TRUE(decoded);
  const auto* p = reinterpret_cast<const std::uint8_t*>(decoded->pixels.data());
  EXPECT_NEAR(p[0], 90, 3);
  EXPECT_NEAR(p[1], 140, 3);
  EXPECT_NEAR(p[2], 200, 3);
}

TEST(LocalThumbnail, TransparentAreasKeepTheirStoredColour) {
  TempDir dir;
  const std::array<std::uint8_t, 4> clear_green{10, 200, 30, 0};
  const DecodedImage rgba = testing::filled_image(PixelLayout::Rgba8, 8, 8, clear_green);
  const fs::path source = dir.path() / "clear.png";
  ASSERT_TRUE(write_png_file(rgba, source));
  const auto made = make_local_thumbnail(data_dirs_under(dir.path()), "u", "g", "p", source);
  ASSERT_TRUE(made);
  auto decoded = decode_image_file(*made);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->layout, PixelLayout::Rgb8);
  EXPECT_EQ(decoded->width, 512u);
  const auto* p = reinterpret_cast<const std::uint8_t*>(decoded->pixels.data());
  EXPECT_NEAR(p[0], 10, 3);
  EXPECT_NEAR(p[1], 200, 3);
  EXPECT_NEAR(p[2], 30, 3);
}

TEST(LocalThumbnail, ReplacesAnExistingThumbnailAndFailsWithoutTouchingIt) {
  TempDir dir;
  const AppDataDirs dirs = data_dirs_under(dir.path());
  const fs::path good = dir.path() / "good.png";
  testing::write_solid_png(good, 64, 32, {1, 2, 3});
  testing::write_file(dir.path() / "broken.jpg", "\xFF\xD8\xFF\xE0 broken");
  auto target = thumbnail_file_path(dirs, "u", "g", "p");
  ASSERT_TRUE(target);
  testing::write_file(*target, "old thumbnail");

  for (const fs::path& bad : {dir.path() / "broken.jpg", dir.path() / "missing.png"}) {
    EXPECT_EQ(make_local_thumbnail(dirs, "u", "g", "p", bad), std::nullopt) << bad;
    EXPECT_EQ(testing::read_file(*target), "old thumbnail") << bad;
    EXPECT_EQ(file_names_in(target->parent_path()), std::vector<std::string>{"p.jpg"}) << bad;
  }
  // Nothing is created for a photo that had no thumbnail.
  EXPECT_EQ(make_local_thumbnail(dirs, "u", "g", "other", dir.path() / "broken.jpg"), std::nullopt);
  EXPECT_FALSE(fs::exists(target->parent_path() / "other.jpg"));

  EXPECT_EQ(make_local_thumbnail(dirs, "u", "g", "p", good), target->string());
  EXPECT_EQ(read_jpeg_facts(*target).width, 512u);
  EXPECT_EQ(file_names_in(target->parent_path()), std::vector<std::string>{"p.jpg"});
}

TEST(LocalThumbnail, HeicSourcesGoThroughTheHeifDecoder) {
  TempDir dir;
  const fs::path png = dir.path() / "source.png";
  testing::write_solid_png(png, 64, 48, {200, 50, 50});
  const fs::path heic = dir.path() / "source.heic";
  ASSERT_TRUE(testing::make_heic(png, heic));
  const auto made = make_local_thumbnail(data_dirs_under(dir.path()), "u", "g", "h", heic);
  ASSERT_TRUE(made);
  const JpegFacts facts = read_jpeg_facts(*made);
  EXPECT_EQ(facts.width, 512u);
  EXPECT_EQ(facts.height, 384u);
}

}  // namespace
}  // namespace tovanel
