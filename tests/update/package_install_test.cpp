// What a package may unpack to: the size and entry limits, and the limits an
// install takes from the package's own size.
#include "update/package_install.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/update_package.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(UnpackLimits, AreTheSmallerOfOneGibibyteAndSixtyFourTimesThePackage) {
  struct Case {
    std::uint64_t package;
    std::uint64_t max_bytes;
  };
  const std::vector<Case> cases{{0, 0},
                                {1, 64},
                                {kMiB, 64 * kMiB},
                                {16 * kMiB, 1024 * kMiB},
                                {16 * kMiB + 1, 1024 * kMiB},
                                {600 * kMiB, 1024 * kMiB},
                                {UINT64_MAX, 1024 * kMiB}};
  for (const auto& c : cases) {
    const auto limits = unpack_limits(c.package);
    EXPECT_EQ(limits.max_bytes, c.max_bytes) << c.package;
    EXPECT_EQ(limits.max_entries, 10'000u);
  }
}

TEST(UnpackPackage, StopsPastItsLimits) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    bool unpacked;
    const char* error;
  };
  const UnpackLimits limits{.max_bytes = 1000, .max_entries = 4};
  const auto files = [](std::size_t first, std::size_t second) {
    return std::vector<TarEntry>{{.name = "a", .content = std::string(first, 'a')},
                                 {.name = "b", .content = std::string(second, 'b')}};
  };
  std::vector<TarEntry> four{{.name = "d", .kind = TarEntry::Kind::Folder, .mode = 0755},
                             {.name = "d/1"},
                             {.name = "d/2"},
                             {.name = "d/3"}};
  auto five = four;
  five.push_back({.name = "d/4"});
  const std::vector<Case> cases{
      {"files that fill the limit", files(600, 400), true, ""},
      {"files one byte past it together", files(600, 401), false,
       "the package unpacks to more than 1000 bytes"},
      {"one file past it", files(1001, 0), false, "the package unpacks to more than 1000 bytes"},
      {"as many entries as allowed", four, true, ""},
      {"one entry more", five, false, "the package holds more than 4 entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const fs::path archive = temp.path() / "package.tar.gz";
    testing::write_tar_gz(archive, c.entries);
    fs::create_directory(temp.path() / "into");
    const auto done = unpack_package(archive, temp.path() / "into", limits);
    EXPECT_EQ(done.has_value(), c.unpacked);
    if (!done) {
      EXPECT_EQ(done.error(), c.error);
    }
  }
}

// A name that resolves to the folder itself would have the folder replaced
// by a file; each is refused as ".." is, and the folder stays.
TEST(UnpackPackage, RefusesNamesOfTheFolderItself) {
  const UnpackLimits limits{.max_bytes = 1000, .max_entries = 4};
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {
      {".", "the package names ."},
      {"./.", "the package names ./."},
      {".//.", "the package names .//."},
      {"..", "the package names .."},
      // A name with a slash is a folder's, so the file's data after it reads
      // as a damaged header.
      {"./", "the package cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const fs::path archive = temp.path() / "package.tar.gz";
    testing::write_tar_gz(archive, {{.name = c.name, .content = "x"}});
    const fs::path into = temp.path() / "into";
    fs::create_directory(into);
    const auto done = unpack_package(archive, into, limits);
    ASSERT_FALSE(done.has_value());
    EXPECT_TRUE(done.error().starts_with(c.refusal)) << done.error();
    EXPECT_TRUE(fs::is_directory(into));
  }
  // The folder itself as a folder, as a package of a folder's contents
  // begins, and names below it that pass through "." still unpack.
  for (const char* folder : {".", "./"}) {
    SCOPED_TRACE(folder);
    testing::TempDir temp;
    const fs::path archive = temp.path() / "package.tar.gz";
    testing::write_tar_gz(archive, {{.name = folder, .content = "", .kind = TarEntry::Kind::Folder},
                                    {.name = "./a", .content = "x"}});
    fs::create_directory(temp.path() / "into");
    ASSERT_TRUE(unpack_package(archive, temp.path() / "into", limits).has_value());
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "into" / "a"));
  }
}

}  // namespace
}  // namespace tovanel
