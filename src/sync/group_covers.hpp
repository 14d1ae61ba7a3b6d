#pragma once
// Group covers as the pages show them: local cover files turned into data:
// addresses, and the cover trail "group_cover_sync.log".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/http_client.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"
#include "storage/object_store/object_store_config.hpp"

namespace tovanel {

// Larger cover files get no data: address; the whole file would sit in every
// state payload the pages receive.
inline constexpr std::uintmax_t kMaxCoverDataUrlBytes = std::uintmax_t{8} * 1024 * 1024;

// Sets localCoverDataUrl of every group whose localCoverPath names a readable
// file of at most 8 MiB; the others keep what they had. Reports nothing.
void hydrate_cover_data_urls(std::vector<GroupSummary>& groups);

// "data:image/png;base64,..." by the path's extension: png, webp, else jpeg.
std::string_view cover_media_type(const std::filesystem::path& path);

// One line of "group_cover_sync.log" in `logs`; every failure is ignored.
void append_group_cover_log(const std::filesystem::path& logs, std::string_view message,
                            const Clock& clock);

// Fetches the cover of every group whose recorded cover file is missing: from
// the object store, else straight from its coverUrl. Each group's outcome goes
// to the cover log; a failed group keeps its earlier localCoverPath.
void sync_group_covers(const std::optional<ObjectStoreConfig>& config, HttpClient& client,
                       const AppDataDirs& dirs, std::string_view user_id,
                       std::vector<GroupSummary>& groups, const Clock& clock);

}  // namespace tovanel
