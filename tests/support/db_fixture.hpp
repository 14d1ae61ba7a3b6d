#pragma once
// A database in a fresh folder with an in-memory credential store, and direct
// SQL access to it for tests that arrange or inspect rows.
#include <filesystem>
#include <optional>
#include <string>

#include "fakes/memory_credential_store.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

// Damages the first page of `table` in the file itself, the way a bad disk
// block would: the file still opens, and reading a row of the table fails.
// Written rows are first moved out of the write-ahead log into the file.
void damage_table_page(Database& database, const std::filesystem::path& db_folder,
                       const std::string& table);

class DbFixture {
 public:
  DbFixture();

  const AppDataDirs& dirs() const { return dirs_; }
  const std::filesystem::path& db_folder() const { return dirs_.db; }
  std::filesystem::path file() const { return database_file(dirs_.db); }

  // Opens through the database layer; fails the test on error.
  DbConnection connect();
  // Runs statements; fails the test on error.
  void exec(const std::string& sql);
  // The first column of the first row as text ("NULL" for NULL), none without a row.
  std::optional<std::string> query_text(const std::string& sql);
  long long query_int(const std::string& sql);

  MemoryCredentialStore store;
  Database database{store};

 private:
  TempDir dir_;
  AppDataDirs dirs_;
};

}  // namespace tovanel::testing
