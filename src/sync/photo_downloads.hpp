#pragma once
// The two download passes of a synchronisation run: thumbnails before the
// intermediate state, full-size photos after it.
#include <string_view>
#include <vector>

#include "common/http_client.hpp"
#include "core/app_context.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

// Each photo in order gets a "thumbnails" event; one whose record names a
// thumbnail (the disk is not consulted) is passed over; the others are
// downloaded into the group's "thumbnails" folder, their record and row
// updated. Every outcome is logged; nothing fails the pass.
void download_missing_thumbnails(AppContext& app, const AppDataDirs& dirs, HttpClient& client,
                                 std::string_view user_id, std::vector<PhotoItem>& photos);

// The same for full-size photos ("originals"), with the time of every
// download and row update and of the whole pass logged.
void download_missing_originals(AppContext& app, const AppDataDirs& dirs, HttpClient& client,
                                std::string_view user_id, std::vector<PhotoItem>& photos);

}  // namespace tovanel
