/*
 * Checks how storage folders are named, located, created and closed to other users. Names are
 * cleaned first, then joined under a base folder taken from an environment map, and the resulting
 * tree is made on disk and inspected with plain file system calls. Tests that touch the disk work
 * in a temporary folder of their own and pass it in as APPDATA, so they share no state and need no
 * order. The package identity is a separate input that can move the wallpaper folder out of that
 * tree.
 */
#include "storage/data_dirs.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// Replacement is one for one, so the length shows what happened: "a/b:c*?" has four bad characters
// and gives "a_b_c__". Tab, 0x01 and 0x7f count as bad, while spaces and Korean text pass. An
// empty name becomes "_" so that there is still a folder name to use, and "..." stays because it
// has no special meaning in a path.
TEST(SanitizeFileName, Table) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a/b:c", "a_b_c"},
      {"a/b:c*?", "a_b_c__"},
      {R"(\/:*?"<>|)", "_________"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"...", "..."},
      {"a\tb\x01\x7f", "a_b__"},
      {"사진 group.1", "사진 group.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

// Unlike the sanitiser, this helper refuses a bad name and does not repair it: "..", which the
// table above turns into "__", gives no path here.
TEST(ChildPath, RefusesAnythingButOnePlainName) {
  const fs::path root = "/data/users";
  EXPECT_EQ(child_path(root, "u1").value(), root / "u1");
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
    EXPECT_FALSE(child_path(root, bad)) << bad;
  }
}

TEST(AppDataDirs, CreatesTheTreeOnFirstUse) {
  testing::TempDir base;
  MapEnvironment env({{"APPDATA", base.path().string()}});
  UnpackagedIdentity package;
  auto dirs = app_data_dirs(env, package);
  ASSERT_TRUE(dirs) << dirs.error();
  // Both levels below the base are part of the on-disk layout; a change to either name would make
  // existing data unreachable.
  const fs::path root = base.path() / "com.tovanel.desktop" / "Tovanel";
  EXPECT_EQ(dirs->root, root);
  EXPECT_EQ(dirs->db, root / "db");
  EXPECT_EQ(dirs->users, root / "users");
  EXPECT_EQ(dirs->wallpaper, root / "wallpaper");
  EXPECT_EQ(dirs->logs, root / "logs");
  for (const auto& folder : {dirs->root, dirs->db, dirs->users, dirs->wallpaper, dirs->logs}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  // Nothing is cached: a deleted folder comes back on the next call.
  fs::remove_all(dirs->logs);
  // The first result is still used for the check below, since the second call yields the same
  // paths.
  ASSERT_TRUE(app_data_dirs(env, package));
  EXPECT_TRUE(fs::is_directory(dirs->logs));
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask keeps the setuid, setgid and sticky bits as well as the nine permission bits, so a
  // comparison with 0700 also fails if one of those is set.
  return info.st_mode & 07777;
}

TEST(AppDataDirs, ApplicationFolderAndRootAreTheUsersAlone) {
  testing::TempDir base;
  // The base itself does not exist yet, so the call has to create it along with the two folders
  // checked here.
  MapEnvironment env({{"APPDATA", (base.path() / "new").string()}});
  auto dirs = app_data_dirs(env, UnpackagedIdentity{});
  ASSERT_TRUE(dirs) << dirs.error();
  EXPECT_EQ(mode_of(application_folder(env)), 0700u);
  EXPECT_EQ(mode_of(dirs->root), 0700u);
}

TEST(RestrictFolderToOwner, TakesGroupAndOtherAccessAwayOnce) {
  testing::TempDir base;
  const fs::path folder = base.path() / "open";
  fs::create_directories(folder);
  // The mode is set explicitly because the one create_directories gives depends on the umask of
  // the process.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  // The result has three outcomes: true when the mode was changed, false when it was already
  // tight, and an error, tested below with a missing folder.
  EXPECT_EQ(restrict_folder_to_owner(folder), true);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(restrict_folder_to_owner(folder), false) << "nothing left to change";
  EXPECT_FALSE(restrict_folder_to_owner(base.path() / "missing"));
}

TEST(AppDataDirs, FileInTheWayOfDbFails) {
  testing::TempDir base;
  MapEnvironment env({{"APPDATA", base.path().string()}});
  const fs::path root = base.path() / "com.tovanel.desktop" / "Tovanel";
  // The root is made beforehand so that a regular file can take the place of the db folder.
  fs::create_directories(root);
  testing::write_file(root / "db", "not a folder");
  auto dirs = app_data_dirs(env, UnpackagedIdentity{});
  ASSERT_FALSE(dirs);
  EXPECT_NE(dirs.error().find("db"), std::string::npos) << dirs.error();
  // The failure at db must end the call without a users folder being left behind.
  EXPECT_FALSE(fs::exists(root / "users"));
}

TEST(AppDataDirs, BaseFolderFallbacks) {
  const struct {
    std::map<std::string, std::string, std::less<>> env;
    fs::path base;
  } cases[] = {
      {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/a"},
      {{{"APPDATA", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x"},
      {{{"HOME", "/h"}}, "/h/.local/share"},
      {{}, "./.local/share"},
      // Relative values are ignored, as if unset.
      {{{"XDG_DATA_HOME", "rel/data"}, {"HOME", "/h"}}, "/h/.local/share"},
      {{{"XDG_DATA_HOME", "./x"}, {"HOME", "/h"}}, "/h/.local/share"},
      {{{"APPDATA", "rel"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x"},
      {{{"APPDATA", "rel"}, {"XDG_DATA_HOME", "rel/data"}, {"HOME", "/h"}}, "/h/.local/share"},
  };
  for (const auto& c : cases) {
    MapEnvironment env(c.env);
    // APPDATA wins over XDG_DATA_HOME, which wins over HOME, and an empty or relative value drops
    // to the next. With APPDATA "rel" and XDG_DATA_HOME "/x" the base is "/x". With no variable at
    // all, "." stands in for the home folder.
    EXPECT_EQ(application_folder(env), c.base / "com.tovanel.desktop")
        << (c.env.contains("XDG_DATA_HOME") ? c.env.at("XDG_DATA_HOME") : "");
  }
}

// Identity and folder are set separately, so a test can describe a packaged run whose local folder
// is unknown.
class FakePackage final : public PackageIdentity {
 public:
  FakePackage(bool identity, std::optional<std::string> folder)
      : identity_(identity), folder_(std::move(folder)) {}
  bool has_identity() const override { return identity_; }
  std::optional<std::string> local_folder() const override { return folder_; }
  std::optional<std::string> family_name() const override { return std::nullopt; }

 private:
  bool identity_;
  std::optional<std::string> folder_;
};

TEST(AppDataDirs, PackagedRunKeepsWallpapersInThePackageFolder) {
  testing::TempDir base;
  MapEnvironment env({{"APPDATA", (base.path() / "roaming").string()}});
  const auto local = base.path() / "local";
  auto packaged = app_data_dirs(env, FakePackage(true, local.string()));
  ASSERT_TRUE(packaged);
  EXPECT_EQ(packaged->wallpaper, local / "wallpaper");
  // Only the wallpaper folder moves; the database stays under APPDATA, as in an unpackaged run.
  EXPECT_EQ(packaged->db, base.path() / "roaming" / "com.tovanel.desktop" / "Tovanel" / "db");
  // Having an identity is not enough: without a local folder the wallpapers fall back to the
  // ordinary root.
  auto no_folder = app_data_dirs(env, FakePackage(true, std::nullopt));
  ASSERT_TRUE(no_folder);
  EXPECT_EQ(no_folder->wallpaper, no_folder->root / "wallpaper");
}

TEST(UserDataDirs, SanitisedIdsAndThreeCacheFolders) {
  testing::TempDir base;
  MapEnvironment env({{"APPDATA", base.path().string()}});
  auto dirs = app_data_dirs(env, UnpackagedIdentity{});
  ASSERT_TRUE(dirs);
  auto group = user_data_dirs(*dirs, "a/b:c", "g*?");
  ASSERT_TRUE(group) << group.error();
  EXPECT_EQ(*group, dirs->users / "a_b_c" / "groups" / "g__");
  for (const char* leaf : {"covers", "thumbnails", "originals"}) {
    EXPECT_TRUE(fs::is_directory(*group / leaf));
  }
  // Used as they are, these ids would climb out of the users folder. Cleaned to "__", they stay
  // below it.
  auto dotted = user_data_dirs(*dirs, "..", "..");
  ASSERT_TRUE(dotted);
  EXPECT_EQ(*dotted, dirs->users / "__" / "groups" / "__");
}

}  // namespace
}  // namespace tovanel
