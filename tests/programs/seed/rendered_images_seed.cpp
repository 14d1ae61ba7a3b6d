// Test helper: rendered_images_seed <user id> <monitor device path>=<file>...
// Replaces the user's rendered-wallpaper rows on this device with one row per
// argument, in argument order, in the data folder the environment names (as the
// program finds it: APPDATA, TOVANEL_CREDENTIAL_STORE). Prints "seeded <count>".
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/environment.hpp"
#include "platform/credential_store.hpp"
#include "platform/package_identity.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/user_records.hpp"
#include "storage/db/wallpaper_records.hpp"

using namespace tovanel;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rendered_images_seed <user id> <device path>=<file>...\n");
    return 2;
  }
  const std::string user = argv[1];
  std::vector<RenderedImageRow> rows;
  std::vector<std::string> order;
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto split = argument.find('=');
    if (split == std::string_view::npos) {
      std::fprintf(stderr, "not <device path>=<file>: %s\n", argv[i]);
      return 2;
    }
    RenderedImageRow row;
    row.monitor_device_path = std::string(argument.substr(0, split));
    row.monitor_name = row.monitor_device_path;
    row.photo_id = "seed-" + std::to_string(i - 1);
    row.rendered_path = std::string(argument.substr(split + 1));
    row.wallpaper_mode = "latest";
    order.push_back(row.photo_id);
    rows.push_back(std::move(row));
  }
  ProcessEnvironment env;
  UnpackagedIdentity package;
  auto credentials = make_credential_store(env, application_folder(env));
  Database database(*credentials);
  const auto dirs = app_data_dirs(env, package);
  if (!dirs) {
    std::fprintf(stderr, "%s\n", dirs.error().c_str());
    return 1;
  }
  const auto device = get_or_create_local_device_id(database, dirs->db);
  if (!device) {
    std::fprintf(stderr, "%s\n", device.error().c_str());
    return 1;
  }
  const auto saved =
      save_rendered_images(database, dirs->db, user, *device, "seed", "seed", "seed", rows, order);
  if (!saved) {
    std::fprintf(stderr, "%s\n", saved.error().c_str());
    return 1;
  }
  std::printf("seeded %zu\n", rows.size());
  return 0;
}
