#pragma once
// Thumbnails made on this computer from downloaded full-size photos, for
// photos whose thumbnail download was skipped, failed or was removed.
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

// For each photo in order: skipped silently when its thumbnail exists, when
// its full-size file is missing or when its group folder cannot be made;
// otherwise the thumbnail is written, recorded in the row and logged as
// "status=ok", or logged as "status=failed" with the row untouched.
void generate_missing_thumbnails(Database& database, const AppDataDirs& dirs,
                                 std::string_view user_id, const std::vector<PhotoItem>& photos,
                                 const Clock& clock);

}  // namespace tovanel
