// tovanel-seed-photos <user id> <group id> <photo id>=<file> ...
// Adds one group of the user with the given photos, whose local originals are
// the files, to the database of the data folder that APPDATA names. The
// credential store is chosen as the program chooses it.
#include <cstdio>
#include <string>
#include <string_view>

#include "common/environment.hpp"
#include "platform/credential_store.hpp"
#include "platform/package_identity.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"

using namespace tovanel;

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "tovanel-seed-photos: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: <user id> <group id> <photo id>=<file> ...");
  const ProcessEnvironment env;
  const UnpackagedIdentity package;
  const auto dirs = app_data_dirs(env, package);
  if (!dirs) return fail(dirs.error());
  auto credentials = make_credential_store(env, application_folder(env));
  Database database(*credentials);
  auto connection = database.open(dirs->db);
  if (!connection) return fail(connection.error());
  const std::string user = sql_string_literal(argv[1]);
  const std::string group = sql_string_literal(argv[2]);
  std::string sql =
      "BEGIN; INSERT INTO group_masters (group_id, group_name, user_id, group_type, "
      "created_at, updated_at) VALUES (" +
      group + ", 'Seeded', " + user + ", 'local', datetime('now'), datetime('now'));";
  for (int i = 3; i < argc; ++i) {
    const std::string_view spec = argv[i];
    const auto equals = spec.find('=');
    if (equals == std::string_view::npos)
      return fail("not <photo id>=<file>: " + std::string(spec));
    sql +=
        "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, "
        "local_original_path, download_state, uploaded_at, created_at, updated_at) VALUES (" +
        sql_string_literal(spec.substr(0, equals)) + ", " + group + ", " + user + ", " + user +
        ", " + sql_string_literal(spec.substr(equals + 1)) +
        ", 'downloaded', datetime('now'), datetime('now'), datetime('now'));";
  }
  sql += "COMMIT;";
  if (auto done = connection->exec(sql); !done) return fail(done.error());
  return 0;
}
