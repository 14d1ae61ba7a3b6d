#include "local_folder/folder_scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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

TEST(FolderScan, NamesThatAreNotUtf8AreListedByTheirBytes) {
  TempDir dir;
  touch(dir.path() / "good.jpg");
  touch(dir.path() / "caf\xe9.jpg");
  touch(dir.path() / "bad\xfe" / "inside.jpg");
  EXPECT_EQ(scan_below(dir.path()),
            (std::vector<std::string>{"bad\xfe/inside.jpg", "caf\xe9.jpg", "good.jpg"}));
}

// Photos that would share an id: the first keeps the id of its name, the
// others get ids of their own, the same on every scan and none taken twice.
TEST(FolderScan, EntriesKeepEveryPathThatWouldShareAnId) {
  const std::string folder = "/home/user/Photos";
  const std::string group = local_group_id(folder);
  const auto at = [&](const char* name) { return folder + "/" + name; };
  const struct {
    const char* what;
    std::vector<std::string> paths;
    // Per path: the attempt of its twin id, or -1 for the id of its name.
    std::vector<int> twin_attempt;
  } cases[] = {
      {"case twins",
       {at("IMG.jpg"), at("Trip/IMG_1.JPG"), at("img.jpg"), at("trip/img_1.jpg")},
       {-1, -1, 0, 0}},
      {"names the same but for bytes that are not UTF-8",
       {at("caf\xe8.jpg"), at("caf\xe9.jpg"), at("caf\xef\xbf\xbd.jpg")},
       {-1, 0, 0}},
      {"three spellings of one name", {at("A.JPG"), at("A.jpg"), at("a.jpg")}, {-1, 0, 0}},
      // One name below the folder written three ways: the exact bytes below the
      // folder are the same, so the later ones go on to the next attempt.
      {"a taken twin id", {at("a.jpg"), folder + "//a.jpg", folder + "///a.jpg"}, {-1, 0, 1}},
      {"no twins", {at("a.jpg"), at("b.jpg")}, {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entries = build_local_photo_entries(c.paths, group, folder);
    ASSERT_EQ(entries.size(), c.paths.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].path, c.paths[i]);
      const int attempt = c.twin_attempt[i];
      EXPECT_EQ(entries[i].photo_id, attempt < 0
                                         ? local_photo_id(group, folder, c.paths[i])
                                         : local_twin_photo_id(group, folder, c.paths[i],
                                                               static_cast<unsigned>(attempt)))
          << i;
      ids.insert(entries[i].photo_id);
    }
    EXPECT_EQ(ids.size(), entries.size());
    EXPECT_EQ(build_local_photo_entries(c.paths, group, folder), entries);
  }
  // The id of the first twin is the one its name has always had.
  EXPECT_EQ(build_local_photo_entries({at("Trip/IMG_1.JPG"), at("trip/img_1.jpg")}, group, folder)
                .front()
                .photo_id,
            "local-695cb378aab83a4b-ed6bd6ef7a9f1684");
}

}  // namespace
}  // namespace tovanel
