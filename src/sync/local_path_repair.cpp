/*
 * Finds downloaded files whose rows have no path and writes the paths back. Rows come from the
 * database in pages, each group's folders are listed when its first row turns up, and a file is
 * recognised by the name built from the photo id. Matches gather in `updates` and go out through
 * the caller's PhotoPathWriter. A page that cannot be read ends the run quietly with the count
 * reached so far.
 */
#include "sync/local_path_repair.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/utf8_text.hpp"
#include "storage/db/photo_reads.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/object_store/object_store.hpp"
#include "sync/path_batch.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRowsAPage = 500;

// The names of the regular files directly in `folder`; none when it is missing.
std::set<std::string> file_names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // A folder that fails partway gives the names read up to then. Both the constructor and
  // increment take the error_code, so a missing folder does not throw.
  for (fs::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error)) {
    std::error_code type_error;
    if (entries->is_regular_file(type_error)) names.insert(entries->path().filename().string());
  }
  return names;
}

// One group's two folders as they are now.
struct GroupFiles {
  fs::path folder;
  std::set<std::string> thumbnails;
  std::set<std::string> originals;
};

// Looks in the listed names instead of probing the disk for each photo and extension. If several
// files share the stem, the extension that comes first in kObjectFileExtensions wins.
std::optional<std::string> downloaded_file(const fs::path& folder,
                                           const std::set<std::string>& names,
                                           std::string_view photo_id) {
  const std::string stem = sanitize_file_name(photo_id);
  for (const std::string_view extension : kObjectFileExtensions) {
    const std::string name = stem + "." + std::string(extension);
    if (names.contains(name)) return utf8_lossy((folder / name).native());
  }
  return std::nullopt;
}

}  // namespace

std::size_t repair_local_paths_from_files(Database& database, const AppDataDirs& dirs,
                                          std::string_view user_id,
                                          std::optional<PhotoPathWriter>& paths) {
  std::size_t written = 0;
  // Empty at the start, so that the first row differs from it even when its group id is "" and the
  // folders get listed.
  std::optional<std::string> listed_group;
  GroupFiles files;
  // A page of rows at a time, one batch of updates at a time: memory stays the
  // same however many photos lack their paths.
  std::optional<PhotoRowKey> after;
  for (;;) {
    auto photos = fetch_photos_without_local_paths(database, dirs, user_id, after, kRowsAPage);
    if (!photos || photos->empty()) break;
    std::vector<PhotoPathUpdate> updates;
    const auto write = [&] {
      if (updates.empty()) return;
      // A batch that fails is left out of the count and dropped. Its rows still lack their paths,
      // so a later run can pick them up.
      if (write_path_batch(paths, database, dirs, updates)) written += updates.size();
      updates.clear();
    };
    for (const PhotoWithoutPath& photo : *photos) {
      // Keeps one group's listing at a time, across pages too. It relies on the rows of a group
      // standing together; if they did not, the folders would merely be listed more often.
      if (listed_group != photo.group_id) {
        listed_group = photo.group_id;
        files.folder = dirs.users / sanitize_file_name(user_id) / "groups" /
                       sanitize_file_name(photo.group_id);
        files.thumbnails = file_names(files.folder / "thumbnails");
        files.originals = file_names(files.folder / "originals");
      }
      std::optional<std::string> thumbnail;
      std::optional<std::string> original;
      if (!photo.local_thumbnail_path) {
        thumbnail = downloaded_file(files.folder / "thumbnails", files.thumbnails, photo.photo_id);
      }
      if (!photo.local_original_path) {
        original = downloaded_file(files.folder / "originals", files.originals, photo.photo_id);
      }
      if (!thumbnail && !original) continue;
      // What the pass that made the file would have written.
      std::string state = original ? "original" : "thumbnail";
      // With only a thumbnail found the state is "thumbnail"; with an original found, alone or
      // beside a thumbnail, it is "original".
      updates.push_back(PhotoPathUpdate{.photo_id = photo.photo_id,
                                        .local_thumbnail_path = std::move(thumbnail),
                                        .local_original_path = std::move(original),
                                        .download_state = std::move(state)});
      if (updates.size() == PathBatch::kRows) write();
    }
    // `updates` belongs to this page, so the rest must go out before the next one is read.
    write();
    // A short page is the last one. 1200 rows come as 500, 500 and 200 and stop here; 1000 rows
    // need a third, empty page to stop.
    if (photos->size() < kRowsAPage) break;
    // Goes on from the last row read, not from a row count: repaired rows drop out of the query,
    // and an offset would then skip others. Rows without a file are passed as well, so the loop
    // ends.
    after = PhotoRowKey{photos->back().group_id, photos->back().photo_id};
  }
  return written;
}

}  // namespace tovanel
