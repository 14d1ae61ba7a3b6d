/*
 * Checks FileLock on files in a temporary directory: a lock already taken, new content over old,
 * and a path that cannot be opened. try_acquire has three outcomes: an error, a success with an
 * empty optional when the lock is taken, and a success that holds the lock.
 */
#include "common/file_lock.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

TEST(FileLock, TryingFindsItTakenUntilItsHolderLetsGo) {
  testing::TempDir dir;
  const auto path = dir.path() / "a.lock";
  std::optional<FileLock> held = FileLock::acquire(path).value();
  auto tried = FileLock::try_acquire(path);
  ASSERT_TRUE(tried) << tried.error();
  EXPECT_FALSE(tried->has_value());
  held.reset();
  tried = FileLock::try_acquire(path);
  ASSERT_TRUE(tried) << tried.error();
  EXPECT_TRUE(tried->has_value());
}

TEST(FileLock, ReplacesTheWholeContent) {
  testing::TempDir dir;
  const auto path = dir.path() / "a.lock";
  // Longer than the new content, so leftover bytes would show.
  testing::write_file(path, "a much longer old content");
  auto lock = FileLock::try_acquire(path).value();
  ASSERT_TRUE(lock.has_value());
  ASSERT_TRUE(lock->replace_content("4242"));
  EXPECT_EQ(testing::read_file(path), "4242");
}

TEST(FileLock, AFileThatCannotBeOpenedGivesTheSystemsReason) {
  testing::TempDir dir;
  const auto tried = FileLock::try_acquire(dir.path());
  ASSERT_FALSE(tried);
  EXPECT_EQ(tried.error(), dir.path().string() + ": Is a directory");
}

}  // namespace
}  // namespace tovanel
