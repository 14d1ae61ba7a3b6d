// When the path updates of a download pass fall due for their write.
#include "sync/path_batch.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>

#include "storage/db/connection.hpp"
#include "support/db_fixture.hpp"
#include "support/photo_rows.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

// Checks how path updates are collected and written. PathBatch gathers rows and tells from their
// number and the age of the first one when they are due; take() hands them over and leaves it
// empty. PathBatchWriter accepts such taken batches, writes them in the background and reports
// each through a callback. The batch tests pass in made-up times, so nothing has to sleep.
PhotoPathUpdate row(std::size_t i) {
  return PhotoPathUpdate{"p" + std::to_string(i), "/t.jpg", std::nullopt, "thumbnail"};
}

TEST(PathBatch, FallsDueAtAHundredRowsOrAQuarterSecondAfterItsFirst) {
  struct Case {
    std::size_t rows;
    std::chrono::milliseconds later;  // after the first row, when asked
    bool due;
  };
  // The pairs sit on both sides of each limit: 99 rows after 249 ms meet neither, 100 rows are due
  // at once, and a single row is due at 250 ms.
  const std::vector<Case> cases{
      {1, 0ms, false},  {99, 249ms, false}, {100, 0ms, true},
      {1, 250ms, true}, {5, 1s, true},      {150, 0ms, true},
  };
  const PathBatch::Steady::time_point start{std::chrono::seconds(100)};
  for (const Case& c : cases) {
    PathBatch batch;
    // A row a millisecond; the age counts from the first one.
    for (std::size_t i = 0; i < c.rows; ++i) {
      batch.add(row(i), i, start + std::chrono::milliseconds(static_cast<long>(i)));
    }
    EXPECT_EQ(batch.due(start + c.later), c.due) << c.rows << " rows after " << c.later.count();
    // due_at() tells only when the age limit is reached, so it stays at the first row's time plus
    // 250 ms even for 150 rows that are due already.
    EXPECT_EQ(batch.due_at(), start + 250ms) << c.rows;
  }
}

TEST(PathBatch, TakingEmptiesItAndTheNextRowStartsANewAge) {
  const PathBatch::Steady::time_point start{std::chrono::seconds(100)};
  PathBatch batch;
  EXPECT_TRUE(batch.empty());
  EXPECT_FALSE(batch.due(start + 1h));
  EXPECT_EQ(batch.due_at(), std::nullopt);
  // The index is the caller's own number and not a position: 7 and 3 come back unchanged, in the
  // order they were added.
  batch.add(row(0), 7, start);
  batch.add(row(1), 3, start + 10ms);
  const auto taken = batch.take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].row, row(0));
  EXPECT_EQ(taken[0].index, 7u);
  EXPECT_EQ(taken[1].index, 3u);
  EXPECT_TRUE(batch.empty());
  batch.add(row(2), 0, start + 1s);
  EXPECT_FALSE(batch.due(start + 1s + 249ms));
  EXPECT_TRUE(batch.due(start + 1s + 250ms));
}

TEST(PathBatchWriter, WritesBatchesInOrderWithoutHoldingUpTheirSender) {
  testing::DbFixture f;
  testing::insert_group(f, {.group_id = "g"});
  for (const char* id : {"p0", "p1", "p2"})
    testing::insert_photo(f, {.photo_id = id, .group_id = "g"});
  std::optional<PhotoPathWriter> paths;
  // Filled by the callback without a lock, so it may be read only after drain(). The batch counter
  // is atomic because it is also read while the writer may be running.
  std::vector<std::size_t> written_indices;
  std::atomic<int> batches{0};
  PathBatchWriter writer(
      paths, f.database, f.dirs(),
      [&](const std::vector<PathBatch::Entry>& batch, bool written, std::chrono::milliseconds) {
        EXPECT_TRUE(written);
        for (const auto& entry : batch) written_indices.push_back(entry.index);
        ++batches;
      });
  const PathBatch::Steady::time_point now{};
  const auto batch_of = [&](std::initializer_list<std::size_t> indices) {
    PathBatch batch;
    for (const std::size_t i : indices) batch.add(row(i), i, now);
    return batch.take();
  };

  // Another connection holds the write lock: the write waits, its sender does not.
  DbConnection holder = f.connect();
  // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write. If submit()
  // wrote by itself, it would block here on the very thread that has to commit.
  ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
  writer.submit(batch_of({0, 1}));
  writer.submit(batch_of({2}));
  EXPECT_EQ(batches, 0);
  // The lock must be released before drain(), which would otherwise wait for writes that cannot
  // proceed.
  ASSERT_TRUE(holder.exec("COMMIT"));
  writer.drain();
  // Two calls for two submits show that waiting batches are not merged into one.
  EXPECT_EQ(batches, 2);
  EXPECT_EQ(written_indices, (std::vector<std::size_t>{0, 1, 2}));
  for (const char* id : {"p0", "p1", "p2"}) {
    EXPECT_EQ(f.query_text(
                  fmt::format("SELECT local_thumbnail_path FROM photos WHERE photo_id = '{}'", id)),
              "/t.jpg")
        << id;
  }
}

}  // namespace
}  // namespace tovanel
