#include "local_folder/folder_scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "local_folder/local_ids.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Creates an empty file, with its folders.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "x");
}

// The scanned paths below `root`, relative to it.
std::vector<std::string> scan_below(const fs::path& root,
                                    const FolderLister& lister = list_folder) {
  std::vector<std::string> relative;
  for (const auto& path : scan_folder_images(root.string(), lister)) {
    EXPECT_TRUE(path.starts_with(root.string() + "/")) << path;
    relative.push_back(path.substr(root.string().size() + 1));
  }
  return relative;
}

TEST(FolderScan, SortsComponentByComponentInByteOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"upper case first", {"a.jpg", "B.jpg"}, {"B.jpg", "a.jpg"}},
      {"files and folders interleaved",
       {"z.jpg", "sub/b.jpg", "a.jpg"},
       {"a.jpg", "sub/b.jpg", "z.jpg"}},
      {"a folder before its longer sibling",
       {"Trip 2/x.jpg", "Trip/x.jpg"},
       {"Trip/x.jpg", "Trip 2/x.jpg"}},
      {"deep first",
       {"b/c/d/e.png", "b/c.jpg", "b/a.webp"},
       {"b/a.webp", "b/c/d/e.png", "b/c.jpg"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& file : c.files) touch(dir.path() / file);
    EXPECT_EQ(scan_below(dir.path()), c.expected) << c.name;
  }
}

TEST(FolderScan, TakesSixExtensionsInAnyCase) {
  TempDir dir;
  for (const char* name : {"a.JPG", "a.Jpeg", "a.HEIC", "a.WebP", "b.png", "b.heif", "a.gif",
                           "a.jpe", "a.tiff", ".jpg", "photo.jpg.txt", "noext", "a.", "c.bmp"}) {
    touch(dir.path() / name);
  }
  fs::create_directories(dir.path() / "folder.jpg");
  EXPECT_EQ(scan_below(dir.path()),
            (std::vector<std::string>{"a.HEIC", "a.JPG", "a.Jpeg", "a.WebP", "b.heif", "b.png"}));
}

TEST(FolderScan, PathsKeepTheFolderAsGiven) {
  TempDir dir;
  touch(dir.path() / "in" / "a.jpg");
  const std::string slash = (dir.path() / "in").string() + "/";
  EXPECT_EQ(scan_folder_images(slash), (std::vector<std::string>{slash + "a.jpg"}));
  const std::string dotted = dir.path().string() + "/./in";
  EXPECT_EQ(scan_folder_images(dotted), (std::vector<std::string>{dotted + "/a.jpg"}));
  EXPECT_TRUE(scan_folder_images((dir.path() / "missing").string()).empty());
}

TEST(FolderScan, FollowsLinksButWalksEachFolderOnce) {
  TempDir dir;
  const fs::path root = dir.path() / "root";
  touch(root / "a.jpg");
  touch(dir.path() / "outside" / "o.jpg");
  touch(dir.path() / "outside.png");
  fs::create_directory_symlink(root, root / "loop");
  // One folder reached through two links: listed under the first path only.
  fs::create_directory_symlink(dir.path() / "outside", root / "link1");
  fs::create_directory_symlink(dir.path() / "outside", root / "link2");
  fs::create_symlink(dir.path() / "outside.png", root / "file-link.png");
  fs::create_symlink(dir.path() / "gone.jpg", root / "broken.jpg");
  EXPECT_EQ(scan_below(root), (std::vector<std::string>{"a.jpg", "file-link.png", "link1/o.jpg"}));
}

TEST(FolderScan, AFolderThatCannotBeListedIsLeftOutSilently) {
  TempDir dir;
  touch(dir.path() / "a" / "1.jpg");
  touch(dir.path() / "locked" / "2.jpg");
  touch(dir.path() / "z" / "3.jpg");
  std::vector<std::string> asked;
  const FolderLister refusing = [&](const std::string& folder) {
    asked.push_back(folder);
    if (folder.ends_with("/locked")) return std::optional<std::vector<FolderEntry>>();
    return list_folder(folder);
  };
  EXPECT_EQ(scan_below(dir.path(), refusing), (std::vector<std::string>{"a/1.jpg", "z/3.jpg"}));
  EXPECT_EQ(asked.size(), 4u);
}

TEST(FolderScan, TypesComeFromTheListingAndOnlyLinksAndUnknownsAreLookedUp) {
  TempDir dir;
  touch(dir.path() / "real.jpg");
  fs::create_directories(dir.path() / "sub");
  touch(dir.path() / "sub" / "b.jpg");
  // The listing's word counts: a "file" that is a folder on disk is still a file,
  // and an unknown type is looked up.
  const FolderLister lister = [&](const std::string& folder) {
    if (folder != dir.path().string()) return list_folder(folder);
    return std::optional(std::vector<FolderEntry>{{"sub", FolderEntry::Type::Unknown},
                                                  {"real.jpg", FolderEntry::Type::Unknown},
                                                  {"ghost.jpg", FolderEntry::Type::RegularFile},
                                                  {"device.jpg", FolderEntry::Type::Other},
                                                  {"missing.jpg", FolderEntry::Type::Link}});
  };
  EXPECT_EQ(scan_below(dir.path(), lister),
            (std::vector<std::string>{"ghost.jpg", "real.jpg", "sub/b.jpg"}));
}

TEST(FolderScan, NamesThatAreNotUtf8AreLeftOut) {
  TempDir dir;
  touch(dir.path() / "good.jpg");
  touch(dir.path() / "bad\xff.jpg");
  touch(dir.path() / "bad\xfe" / "inside.jpg");
  EXPECT_EQ(scan_below(dir.path()), (std::vector<std::string>{"good.jpg"}));
}

TEST(FolderScan, EntriesKeepTheFirstOfNamesThatDifferOnlyInCase) {
  const std::string folder = "/home/user/Photos";
  const std::string group = local_group_id(folder);
  const std::vector<std::string> paths = {folder + "/IMG.jpg", folder + "/Trip/IMG_1.JPG",
                                          folder + "/img.jpg", folder + "/trip/img_1.jpg"};
  const auto entries = build_local_photo_entries(paths, group, folder);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].photo_id, local_photo_id(group, folder, paths[0]));
  EXPECT_EQ(entries[0].path, paths[0]);
  EXPECT_EQ(entries[1].photo_id, "local-695cb378aab83a4b-ed6bd6ef7a9f1684");
  EXPECT_EQ(entries[1].path, paths[1]);
}

}  // namespace
}  // namespace tovanel
