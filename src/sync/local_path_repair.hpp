#pragma once
// A run that ends between a download and the write of its path (a crash, a
// power cut) leaves the file without its row knowing it, and the photo list's
// cursor does not bring that photo back. The next run gives such rows their
// paths again from the files in the group's folders.
#include <cstddef>
#include <optional>
#include <string_view>

#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_writes.hpp"

namespace tovanel {

// Fills the missing thumbnail and full-size paths of the user's live photos
// whose downloaded file is there, with the download state the lost write
// would have set, through `paths` (opened when it is not open). Returns how
// many rows it wrote.
std::size_t repair_local_paths_from_files(Database& database, const AppDataDirs& dirs,
                                          std::string_view user_id,
                                          std::optional<PhotoPathWriter>& paths);

}  // namespace tovanel
