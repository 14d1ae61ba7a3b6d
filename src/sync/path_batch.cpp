/*
 * Gathers path updates and writes them on a second thread. PathBatch has no lock and belongs to
 * the thread that fills it; PathBatchWriter receives whole batches through a queue under mutex_.
 * One condition variable serves both ways: submit wakes the writer, and the writer wakes drain.
 */
#include "sync/path_batch.hpp"

#include <utility>

namespace tovanel {

bool write_path_batch(std::optional<PhotoPathWriter>& writer, Database& database,
                      const AppDataDirs& dirs, const std::vector<PhotoPathUpdate>& rows) {
  if (!writer) {
    auto opened = PhotoPathWriter::open(database, dirs);
    if (!opened) return false;
    writer.emplace(std::move(*opened));
  }
  return writer->write(rows).has_value();
}

void PathBatch::add(PhotoPathUpdate row, std::size_t index, Steady::time_point now) {
  if (entries_.empty()) first_added_ = now;
  entries_.push_back(Entry{std::move(row), index});
}

std::optional<PathBatch::Steady::time_point> PathBatch::due_at() const {
  if (entries_.empty()) return std::nullopt;
  return first_added_ + kLongestWait;
}

// The wait counts from the first row, so later rows cannot put it off: rows added at 0 and 200 ms
// fall due at 250 ms, while 100 rows within 40 ms are due at once.
bool PathBatch::due(Steady::time_point now) const {
  if (entries_.empty()) return false;
  return entries_.size() >= kRows || now >= first_added_ + kLongestWait;
}

std::vector<PathBatch::Entry> PathBatch::take() {
  std::vector<Entry> taken = std::move(entries_);
  // A moved-from vector need not be empty, and add() restarts the clock only on an empty one.
  entries_.clear();
  return taken;
}

PathBatchWriter::PathBatchWriter(std::optional<PhotoPathWriter>& paths, Database& database,
                                 const AppDataDirs& dirs, Written written)
    : paths_(paths),
      database_(database),
      dirs_(dirs),
      written_(std::move(written)),
      thread_([this](std::stop_token stop) { work(stop); }) {}

// thread_ is the last member, so it is destroyed and joined first, while the mutex and queue still
// exist.
PathBatchWriter::~PathBatchWriter() {
  drain();
  thread_.request_stop();
  changed_.notify_all();
}

void PathBatchWriter::submit(std::vector<PathBatch::Entry> batch) {
  if (batch.empty()) return;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(batch));
  }
  changed_.notify_all();
}

void PathBatchWriter::drain() {
  std::unique_lock lock(mutex_);
  // The queue is already empty while the last batch is being written, hence the second condition.
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void PathBatchWriter::work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, stop, [this] { return !waiting_.empty(); });
    if (waiting_.empty()) return;  // asked to stop with nothing left
    std::vector<PathBatch::Entry> batch = std::move(waiting_.front());
    waiting_.pop_front();
    // Set before the lock is released, so drain cannot see an empty queue and an idle writer while
    // this batch is still out.
    writing_ = true;
    lock.unlock();
    std::vector<PhotoPathUpdate> rows;
    rows.reserve(batch.size());
    for (const auto& entry : batch) rows.push_back(entry.row);
    const auto started = std::chrono::steady_clock::now();
    const bool written = write_path_batch(paths_, database_, dirs_, rows);
    if (written_) {
      written_(batch, written,
               std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - started));
    }
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace tovanel
