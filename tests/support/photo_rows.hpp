#pragma once
// Group and photo rows put straight into a test database. Texts ending in
// `_sql` are SQL expressions (quote texts yourself; NULL for none).
#include <string>

#include "support/db_fixture.hpp"

namespace tovanel::testing {

struct GroupRowSql {
  std::string group_id;
  std::string user_id = "u";
  std::string group_type = "remote";
  std::string group_name_sql = "'name'";
  std::string updated_at_sql = "'2024-01-01 00:00:00'";
  std::string deleted_at_sql = "NULL";
};

struct PhotoRowSql {
  std::string photo_id;
  std::string group_id;
  std::string uploader_id = "up";
  std::string uploaded_at_sql = "NULL";
  std::string updated_at_sql = "'2020-01-01 00:00:00'";
  std::string local_original_sql = "NULL";
  std::string local_thumbnail_sql = "NULL";
  std::string deleted_at_sql = "NULL";
};

void insert_group(DbFixture& f, const GroupRowSql& row);
void insert_photo(DbFixture& f, const PhotoRowSql& row);

}  // namespace tovanel::testing
