/*
 * Downloads the files a photo list still lacks, with one class for both passes and a PassKind to
 * tell them apart. For each photo start() sets a transfer going, settle() collects the ones that
 * ended, and finish() puts the path into the list and queues a row update. Batches that are due go
 * to a PathBatchWriter, so the database work happens on its thread. The list, the batch and the
 * transfers are handled on the calling thread; the writer's callback reads only photo ids, for its
 * log lines.
 */
#include "sync/photo_downloads.hpp"

#include <algorithm>
#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/utf8_text.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/object_store/object_downloads.hpp"
#include "sync/path_batch.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_progress.hpp"

namespace tovanel {

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a pass waits for its downloads before it looks at its batch again.
constexpr std::chrono::milliseconds kLongestWait = 1s;

std::string elapsed_ms(Steady::time_point since) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count());
}

const char* yes_no(bool value) {
  return value ? "true" : "false";
}

// The view borrows the text, so the string in the PhotoItem must stay unchanged for as long as the
// view is used.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

using PhotoText = std::optional<std::string> PhotoItem::*;

// What tells the two passes apart.
struct PassKind {
  const char* phase;
  const char* code;
  const char* asset;  // "thumbnail" or "original", as the log names it
  const char* folder;
  const char* download_state;
  // These three are pointers to members: photo.*kind.local_path is the thumbnail's path in one
  // pass and the original's in the other, so the same code serves both.
  PhotoText local_path;
  PhotoText object_key;
  PhotoText remote_url;
  bool timed;  // the full-size pass logs its stopwatch lines
};

// The values follow the order of PassKind's fields. Five of them are plain strings, so two that
// are swapped would still compile.
constexpr PassKind kThumbnailPass{"thumbnails",
                                  "SYNC_DOWNLOADING_THUMB",
                                  "thumbnail",
                                  "thumbnails",
                                  "thumbnail",
                                  &PhotoItem::local_thumbnail_path,
                                  &PhotoItem::thumbnail_object_key,
                                  &PhotoItem::thumbnail_remote_url,
                                  false};
constexpr PassKind kOriginalPass{"originals",
                                 "SYNC_DOWNLOADING_ORIGINAL",
                                 "original",
                                 "originals",
                                 "original",
                                 &PhotoItem::local_original_path,
                                 &PhotoItem::original_object_key,
                                 &PhotoItem::original_remote_url,
                                 true};

class DownloadPass {
 public:
  // The writer's thread starts before this constructor's body has run. That works because it
  // sleeps until a batch is submitted, which happens only in run(), and its callback does not use
  // downloads_.
  DownloadPass(AppContext& app, const AppDataDirs& dirs, HttpTransfers& transfers,
               std::optional<PhotoPathWriter>& paths, std::string_view user_id,
               std::vector<PhotoItem>& photos, const PassKind& kind)
      : app_(app),
        dirs_(dirs),
        user_id_(user_id),
        photos_(photos),
        kind_(kind),
        writer_(paths, app.database, dirs,
                [this](const std::vector<PathBatch::Entry>& batch, bool,
                       std::chrono::milliseconds took) {
                  // A lost batch goes unreported: the next run finds its files again.
                  if (!kind_.timed) return;
                  // The time is that of the whole batch, repeated for each photo in it: 40 rows
                  // written in 12 ms give 40 lines that each say 12.
                  const std::string update_ms = std::to_string(took.count());
                  for (const auto& entry : batch)
                    log(timing(entry.index) + " update_db_ms=" + update_ms);
                }) {
    if (const auto& config = app.object_store.get())
      downloads_.emplace(*config, transfers, app.clock);
  }

  // The batch is looked at after every photo, because one that is skipped or has room at once
  // never passes through settle(). When the list is through, the remaining transfers are waited
  // for.
  void run() {
    for (std::size_t i = 0; i < photos_.size(); ++i) {
      start(i);
      if (batch_.due(Steady::now())) write_batch();
    }
    while (!in_flight_.empty()) settle();
    // The last rows may be neither 100 nor 250 ms old, so they go out without asking whether they
    // are due.
    write_batch();
    // Handing a batch over does not wait for its write; this does, so the rows have been tried by
    // the time run() returns.
    writer_.drain();
  }

 private:
  struct InFlight {
    std::size_t index;
    Steady::time_point started;
  };

  void log(const std::string& message) const { append_sync_log(dirs_, message, app_.clock); }

  // Also runs on the writer's thread while finish() changes other fields of the same photo. It is
  // limited to photo_id, which the pass leaves alone, and the list must not grow or shrink
  // meanwhile.
  std::string timing(std::size_t i) const {
    return "TIMING photo_id=" + photos_[i].photo_id + " idx=" + std::to_string(i);
  }

  // The step is sent before any check, so photos that are skipped move the progress too. The step
  // counts from 0 and the text from 1: the first of three photos sends 0 of 3 with the text's
  // current at 1.
  void start(std::size_t i) {
    const std::size_t n = photos_.size();
    emit_sync_step(app_, kind_.phase, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n),
                   CommandError(kind_.code)
                       .with_param_u64("current", static_cast<std::uint64_t>(i) + 1)
                       .with_param_u32("total", static_cast<std::uint32_t>(n)));
    const PhotoItem& photo = photos_[i];
    // Only the recorded path counts here; whether its file still exists is not checked.
    if (photo.*kind_.local_path) {
      if (kind_.timed) log(timing(i) + " " + kind_.asset + "=skip_exists");
      return;
    }
    if (!downloads_) {
      log("photo_id=" + photo.photo_id + " asset=" + kind_.asset + " status=wasabi_config_missing");
      return;
    }
    const auto& object_key = photo.*kind_.object_key;
    const auto& remote_url = photo.*kind_.remote_url;
    log("photo_id=" + photo.photo_id + " asset=" + kind_.asset +
        " status=attempt object_key_present=" + yes_no(object_key.has_value()) +
        " remote_url_present=" + yes_no(remote_url.has_value()));
    const ObjectDownloadRequest request{.dirs = dirs_,
                                        .user_id = user_id_,
                                        .group_id = photo.group_id,
                                        .folder_name = kind_.folder,
                                        .file_stem = photo.photo_id,
                                        .object_key = view_of(object_key),
                                        .remote_url = view_of(remote_url)};
    auto address = downloads_->address_for(request);
    if (!address) {
      // No transfer was started, so nothing enters in_flight_. Going through finish() gives this
      // failure the same log line as a failed download.
      finish(i, failure_of(address), Steady::now());
      return;
    }
    // Photos start in their order: a later one never overtakes one that waits.
    while (!downloads_->has_room_for(*address)) settle();
    // The ticket is entered after the transfer has begun, yet its end cannot be missed: ended
    // transfers are collected only in settle(), on this same thread.
    const auto ticket = downloads_->start(std::move(*address), request);
    in_flight_.emplace(ticket, InFlight{i, Steady::now()});
  }

  // Waits for downloads to end, then writes the batch when it is due.
  void settle() {
    // With no batch waiting the limit is this file's one second, not the 250 ms of PathBatch that
    // has the same name.
    std::chrono::milliseconds longest = kLongestWait;
    if (const auto due = batch_.due_at()) {
      // A first row added 200 ms ago leaves a wait of at most 50 ms, and an overdue batch one of
      // 0. Rounding up keeps the wait from ending a fraction of a millisecond early and finding
      // the batch not yet due.
      longest = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*due - Steady::now()), 0ms,
                           kLongestWait);
    }
    for (auto& ended : downloads_->wait(longest)) {
      const auto found = in_flight_.find(ended.ticket);
      if (found == in_flight_.end()) continue;
      // Copied, because erase() destroys the entry that `found` points to.
      const InFlight flight = found->second;
      in_flight_.erase(found);
      finish(flight.index, std::move(ended.result), flight.started);
    }
    if (batch_.due(Steady::now())) write_batch();
  }

  // Ends one photo, whether its download succeeded, failed or never began. A failure is only
  // logged and leaves the path unset. A success sets the path in the list at once, before its row
  // is written and even if that write fails.
  void finish(std::size_t i, Result<DownloadedObject, std::string> result,
              Steady::time_point started) {
    PhotoItem& photo = photos_[i];
    const std::string download_ms = kind_.timed ? " download_ms=" + elapsed_ms(started) : "";
    if (!result) {
      log((kind_.timed ? timing(i) + download_ms : "photo_id=" + photo.photo_id) + " " +
          kind_.asset + "_download_failed error=" + result.error());
      return;
    }
    photo.*kind_.local_path = utf8_lossy(result->local_path.native());
    photo.download_state = kind_.download_state;
    if (kind_.timed) {
      log(timing(i) + download_ms + " local_" + kind_.asset +
          "_path=" + *(photo.*kind_.local_path));
    }
    // A photo that several groups list has one row, which the last of them in
    // the list decides, whichever download ends last: a row a later entry has
    // already written stays as it is.
    const auto [queued, first] = queued_.try_emplace(photo.photo_id, i);
    // Take one photo id at places 2 and 7. If 7 ends first, 2 stops here; if 2 ends first, both
    // are queued, with 7 behind it. Only the row is held back: the list entry at 2 has its own
    // path already.
    if (!first && queued->second > i) return;
    queued->second = i;
    // Carries both paths as the list has them, so the full-size pass sends along the thumbnail
    // path that the entry already holds.
    batch_.add(PhotoPathUpdate{.photo_id = photo.photo_id,
                               .local_thumbnail_path = photo.local_thumbnail_path,
                               .local_original_path = photo.local_original_path,
                               .download_state = kind_.download_state},
               i, Steady::now());
  }

  // take() empties the batch, so the next row added starts a new 250 ms wait.
  void write_batch() {
    if (!batch_.empty()) writer_.submit(batch_.take());
  }

  AppContext& app_;
  const AppDataDirs& dirs_;
  std::string_view user_id_;
  std::vector<PhotoItem>& photos_;
  const PassKind& kind_;
  std::optional<ObjectDownloads> downloads_;  // none without a configuration
  std::map<ObjectDownloads::Ticket, InFlight> in_flight_;
  // Per photo id, the last place in the list whose paths were queued.
  std::map<std::string, std::size_t, std::less<>> queued_;
  PathBatch batch_;
  PathBatchWriter writer_;  // last: its thread may log through the members above
};

// How many of the photos now have the pass's file, of how many.
void log_result(AppContext& app, const AppDataDirs& dirs, const std::vector<PhotoItem>& photos,
                const PassKind& kind, std::string_view name) {
  // Counts paths that were there before the pass as well: with 6 of 10 present and 3 fetched, the
  // line says downloaded=9 total=10.
  const auto with_file = std::ranges::count_if(
      photos, [&kind](const PhotoItem& photo) { return (photo.*kind.local_path).has_value(); });
  append_sync_log(dirs,
                  std::string(name) + " downloaded=" + std::to_string(with_file) +
                      " total=" + std::to_string(photos.size()),
                  app.clock);
}

}  // namespace

void download_missing_thumbnails(AppContext& app, const AppDataDirs& dirs, HttpTransfers& transfers,
                                 std::optional<PhotoPathWriter>& paths, std::string_view user_id,
                                 std::vector<PhotoItem>& photos) {
  // The pass is a temporary that ends with this statement. Its writer thread is joined by then, so
  // `paths` is free again for the next user.
  DownloadPass(app, dirs, transfers, paths, user_id, photos, kThumbnailPass).run();
  log_result(app, dirs, photos, kThumbnailPass, "thumbnail_sync_result");
}

void download_missing_originals(AppContext& app, const AppDataDirs& dirs, HttpTransfers& transfers,
                                std::optional<PhotoPathWriter>& paths, std::string_view user_id,
                                std::vector<PhotoItem>& photos) {
  const auto pass_started = Steady::now();
  DownloadPass(app, dirs, transfers, paths, user_id, photos, kOriginalPass).run();
  log_result(app, dirs, photos, kOriginalPass, "original_download_result");
  // The total takes in the wait for the last database write, not just the transfers.
  append_sync_log(dirs, "TIMING download_originals_total elapsed_ms=" + elapsed_ms(pass_started),
                  app.clock);
}

}  // namespace tovanel
