#pragma once
// The two download passes of a synchronisation run: thumbnails before the
// intermediate state, full-size photos after it.
//
// A pass walks its photos in order: each gets its progress event and, when it
// needs a file, its "attempt" line as its download starts. Downloads run side
// by side (kTransfersPerHost at once to a host), so their outcome lines come
// in the order they end; a photo's own lines keep their order. New paths are
// written in batches (PathBatch) through `paths`, opened when it is not open,
// on a thread of their own; the "update_db_ms" lines of the full-size pass
// follow the write of their batch and carry its duration. Every path is
// written before the pass returns. A photo that several entries list (one per
// group) ends with the paths of the last entry whose download succeeded, as
// though the passes had run one photo after another.
#include <optional>
#include <string_view>
#include <vector>

#include "common/http_transfers.hpp"
#include "core/app_context.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/photo_writes.hpp"

namespace tovanel {

// Each photo in order gets a "thumbnails" event; one whose record names a
// thumbnail (the disk is not consulted) is passed over; the others are
// downloaded into the group's "thumbnails" folder, their record and row
// updated. Every outcome is logged; nothing fails the pass.
void download_missing_thumbnails(AppContext& app, const AppDataDirs& dirs, HttpTransfers& transfers,
                                 std::optional<PhotoPathWriter>& paths, std::string_view user_id,
                                 std::vector<PhotoItem>& photos);

// The same for full-size photos ("originals"), with the time of every
// download and row update and of the whole pass logged.
void download_missing_originals(AppContext& app, const AppDataDirs& dirs, HttpTransfers& transfers,
                                std::optional<PhotoPathWriter>& paths, std::string_view user_id,
                                std::vector<PhotoItem>& photos);

}  // namespace tovanel
