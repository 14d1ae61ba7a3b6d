/*
 * Formats each row struct into one INSERT statement and runs it through the fixture; ids, types
 * and names are quoted here, while the `_sql` fields go in bare so that NULL stays NULL.
 */
#include "support/photo_rows.hpp"

#include <fmt/format.h>

namespace tovanel::testing {

void insert_group(DbFixture& f, const GroupRowSql& row) {
  f.exec(fmt::format(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_type, updated_at, "
      "deleted_at) VALUES ('{}', {}, '{}', '{}', {}, {})",
      row.group_id, row.group_name_sql, row.user_id, row.group_type, row.updated_at_sql,
      row.deleted_at_sql));
}

void insert_photo(DbFixture& f, const PhotoRowSql& row) {
  // A row with just its two ids set has no upload time, local paths or deletion time.
  f.exec(fmt::format(
      "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, uploaded_at, "
      "updated_at, local_original_path, local_thumbnail_path, deleted_at) VALUES ('{}', '{}', "
      "'{}', 'Uploader', {}, {}, {}, {}, {})",
      row.photo_id, row.group_id, row.uploader_id, row.uploaded_at_sql, row.updated_at_sql,
      row.local_original_sql, row.local_thumbnail_sql, row.deleted_at_sql));
}

}  // namespace tovanel::testing
