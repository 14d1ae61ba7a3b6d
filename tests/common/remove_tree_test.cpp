/*
 * Checks the removal of a directory tree on real files in a temporary folder. A link is removed as
 * an entry of its own, and what it points to is read back afterwards to show that it is still
 * there. A root that does not exist counts as removed, while a path leading through a plain file
 * is an error.
 */
#include "common/remove_tree.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(RemoveTree, RemovesLinksInsideTheTreeButNeverWhatTheyPointTo) {
  TempDir dir;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside / "kept");
  write_file(outside / "kept/photo.jpg", "x");
  write_file(outside / "note.txt", "y");

  const fs::path root = dir.path() / "root";
  fs::create_directories(root / "users/u/groups/g/thumbnails");
  write_file(root / "users/u/groups/g/thumbnails/p.jpg", "t");
  write_file(root / "db.bin", "d");
  fs::create_directory_symlink(outside, root / "users/u/groups/linked");
  fs::create_symlink(outside / "note.txt", root / "note-link");
  fs::create_symlink(dir.path() / "nowhere", root / "dangling");

  ASSERT_TRUE(remove_tree(root));
  // symlink_status looks at the entry itself, where a plain exists() would follow a link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(testing::read_file(outside / "kept/photo.jpg"), "x");
  EXPECT_EQ(testing::read_file(outside / "note.txt"), "y");
}

TEST(RemoveTree, ALinkAsTheRootGoesAloneAndAMissingRootIsNoError) {
  TempDir dir;
  fs::create_directories(dir.path() / "target");
  write_file(dir.path() / "target/file", "z");
  fs::create_directory_symlink(dir.path() / "target", dir.path() / "link");
  // With a trailing slash the system would resolve the link to its target folder, so the slash
  // must not decide what is removed.
  ASSERT_TRUE(remove_tree(dir.path() / "link/"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link")));
  EXPECT_EQ(testing::read_file(dir.path() / "target/file"), "z");

  EXPECT_TRUE(remove_tree(dir.path() / "missing"));
  EXPECT_TRUE(remove_tree(dir.path() / "missing/below"));
}

TEST(RemoveTree, AFailureNamesTheEntry) {
  TempDir dir;
  write_file(dir.path() / "plain", "");
  // The walk stops at "below", since "plain" is a file, and the error names that entry and not the
  // full path asked for.
  const auto removed = remove_tree(dir.path() / "plain/below/x");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), (dir.path() / "plain/below").string() + ": Not a directory");
}

}  // namespace
}  // namespace tovanel
