#pragma once
// The path updates of a download pass waiting for their write: a batch falls
// due at 100 rows or 250 ms after its first row, whichever comes first, so
// that a run ended by a crash loses at most one batch.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_writes.hpp"

namespace tovanel {

// Writes `rows` in one transaction through `writer`, opening it first when it
// is not open (or its last open failed). False when they were not written.
bool write_path_batch(std::optional<PhotoPathWriter>& writer, Database& database,
                      const AppDataDirs& dirs, const std::vector<PhotoPathUpdate>& rows);

class PathBatch {
 public:
  using Steady = std::chrono::steady_clock;
  static constexpr std::size_t kRows = 100;
  static constexpr std::chrono::milliseconds kLongestWait{250};

  struct Entry {
    PhotoPathUpdate row;
    std::size_t index;  // the photo's place in the pass
  };

  void add(PhotoPathUpdate row, std::size_t index, Steady::time_point now);
  bool empty() const { return entries_.empty(); }
  // When the batch must be written; none while it is empty.
  std::optional<Steady::time_point> due_at() const;
  bool due(Steady::time_point now) const;
  // The batch, leaving this one empty.
  std::vector<Entry> take();

 private:
  std::vector<Entry> entries_;
  Steady::time_point first_added_{};
};

// Writes batches in the order they come, on a thread of its own: a download
// pass hands its batch over and goes on, so that no download waits for the
// database, nor for the syncs to disk of a checkpoint, and runs out of time.
class PathBatchWriter {
 public:
  // After each batch, on the writer's thread: the batch, whether it was
  // written, and how long that took.
  using Written = std::function<void(const std::vector<PathBatch::Entry>& batch, bool written,
                                     std::chrono::milliseconds took)>;

  // `paths`, `database` and `dirs` must outlive it, and nothing else may use
  // `paths` meanwhile.
  PathBatchWriter(std::optional<PhotoPathWriter>& paths, Database& database,
                  const AppDataDirs& dirs, Written written);
  PathBatchWriter(const PathBatchWriter&) = delete;
  PathBatchWriter& operator=(const PathBatchWriter&) = delete;
  // Writes what is still waiting, then ends.
  ~PathBatchWriter();

  void submit(std::vector<PathBatch::Entry> batch);
  // Returns once every batch handed over has been written (or has failed).
  void drain();

 private:
  void work(std::stop_token stop);

  std::optional<PhotoPathWriter>& paths_;
  Database& database_;
  const AppDataDirs& dirs_;
  Written written_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::vector<PathBatch::Entry>> waiting_;
  bool writing_ = false;
  std::jthread thread_;  // last: it starts once everything above exists
};

}  // namespace tovanel
