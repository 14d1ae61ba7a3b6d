#pragma once
// The schema batch and the column migrations that every open applies. All of it
// is idempotent, and none of it writes to a file that is already up to date, so
// an open never waits for another connection's write lock.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "storage/db/connection.hpp"

namespace tovanel {

// Sixteen CREATE TABLE IF NOT EXISTS, then twelve CREATE INDEX IF NOT EXISTS.
extern const std::string_view kSchemaBatch;

// The batch, then the version row of version 1 when it is missing.
Result<void, std::string> apply_schema(DbConnection& connection);

// Column 1 (the name) of every row of a "PRAGMA table_info(...)" query, in row order.
Result<std::vector<std::string>, std::string> read_table_info_column(DbConnection& connection,
                                                                     std::string_view table_query);

// group_masters.member_count, then members.device_type, each added when absent.
Result<void, std::string> apply_column_migrations(DbConnection& connection);

}  // namespace tovanel
