/*
 * Checks the life of a PendingFile: it is created under a hidden temporary name in the target's
 * folder, written through its descriptor, then either renamed over the target by commit or
 * removed. Each test lists the folder afterwards to show that no temporary file stays behind.
 */
#include "common/pending_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

TEST(PendingFile, IsHiddenBesideItsTargetUntilCommitted) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "a.png", "old");
  auto pending = PendingFile::create(dir.path(), "a.png");
  ASSERT_TRUE(pending) << pending.error();
  const std::string name = pending->path().filename().string();
  EXPECT_EQ(name.rfind(".a.png.", 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".tmp")) << name;
  ASSERT_EQ(::write(pending->fd(), "new", 3), 3);
  // The written bytes sit only in the temporary file, so readers of the target see the old content
  // until the rename.
  EXPECT_EQ(testing::read_file(dir.path() / "a.png"), "old");

  ASSERT_TRUE(pending->commit(dir.path() / "a.png"));
  EXPECT_EQ(testing::read_file(dir.path() / "a.png"), "new");
  EXPECT_EQ(testing::file_names_in(dir.path()), std::vector<std::string>{"a.png"});
}

TEST(PendingFile, IsRemovedWhenNotCommittedOrWhenTheRenameFails) {
  testing::TempDir dir;
  {
    auto first = PendingFile::create(dir.path(), "a.png");
    auto second = PendingFile::create(dir.path(), "a.png");
    ASSERT_TRUE(first && second);
    // Two pending files for the same target get different names, so neither overwrites the other.
    EXPECT_NE(first->path(), second->path());
    // The move passes on the duty to remove the file: both files still exist after it, and both
    // are gone once the scope ends.
    PendingFile moved = std::move(*first);
    EXPECT_EQ(testing::file_names_in(dir.path()).size(), 2u);
  }
  EXPECT_TRUE(testing::file_names_in(dir.path()).empty());

  // A file cannot be renamed over a directory, which makes the commit below fail.
  fs::create_directories(dir.path() / "taken" / "inside");
  auto pending = PendingFile::create(dir.path(), "taken");
  ASSERT_TRUE(pending);
  const auto placed = pending->commit(dir.path() / "taken");
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().rfind((dir.path() / "taken").string() + ": ", 0), 0u) << placed.error();
  // pending is still alive here, so the failed commit itself has removed the temporary file.
  EXPECT_EQ(testing::file_names_in(dir.path()), std::vector<std::string>{"taken"});
}

TEST(PendingFile, AMissingFolderIsNamed) {
  testing::TempDir dir;
  const auto pending = PendingFile::create(dir.path() / "missing", "a.png");
  ASSERT_FALSE(pending);
  // The error begins with the full path of the temporary file that could not be created, which
  // shows the missing folder.
  EXPECT_EQ(pending.error().rfind((dir.path() / "missing").string() + "/.a.png.", 0), 0u)
      << pending.error();
}

}  // namespace
}  // namespace tovanel
