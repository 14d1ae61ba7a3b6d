// A synchronisation run of 1,000 photos of one group from the fake backend and
// object store on loopback (thumbnails of about 50 KB, originals of about
// 2 MB, made at bench time), against an anchor in the same run and on the
// same disk: one curl process fetching the same 2,000 objects over one reused
// connection into files, plus 2,000 `update_photo_local_paths` calls timed
// alone. Prints the times, the ratio and the run's peak memory.
//
//   sync_bench [photos]
//
// The run itself happens in a child (`--run backend store folder photos`), so
// that the fakes, which hold every body in memory, do not count in its peak.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "common/process_run.hpp"
#include "core/backend_session.hpp"
#include "fakes/fake_backend.hpp"
#include "fakes/fake_object_store.hpp"
#include "fakes/test_app.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_writes.hpp"
#include "sync/photo_sync_task.hpp"

namespace {

using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kThumbnailBytes = 50 * 1024;
constexpr std::size_t kOriginalBytes = 2 * 1024 * 1024;
constexpr const char* kBucket = "photos";
constexpr const char* kGroup = "g1";
// The run and its anchor each fetch about 2 GB over loopback.
constexpr auto kChildTimeout = std::chrono::minutes(10);

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

std::string photo_id(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "p%04d", i);
  return id;
}

std::string thumbnail_key(int i) {
  return "t/" + photo_id(i) + ".jpg";
}
std::string original_key(int i) {
  return "o/" + photo_id(i) + ".jpg";
}

std::string photos_reply(int count) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    if (i > 0) items += ",";
    items += R"({"id":")" + photo_id(i) + R"(","thumbnailObjectKey":")" + thumbnail_key(i) +
             R"(","originalObjectKey":")" + original_key(i) +
             R"(","uploadedAt":"2024-05-01T00:00:00Z"})";
  }
  return R"({"photos":[)" + items + "]}";
}

// Incompressible bytes behind a JPEG start marker, different for every photo.
std::string body(const std::string& pool, std::size_t size, int i) {
  const std::size_t start = (static_cast<std::size_t>(i) * 7919) % (pool.size() - size);
  std::string bytes = pool.substr(start, size);
  bytes.replace(0, 2, "\xFF\xD8");
  return bytes;
}

tovanel::ObjectStoreConfig unsigned_store(const std::string& url) {
  return tovanel::ObjectStoreConfig{.bucket = kBucket,
                                    .endpoint = url + "/",
                                    .region = "ap-northeast-2",
                                    .access_key = std::nullopt,
                                    .secret_key = std::nullopt,
                                    .public_base_url = std::nullopt};
}

// The child: one signed-in run into `folder`, then the database anchor on the
// rows it wrote. Prints "run_ms peak_bytes update_ms".
int run_sync(const std::string& backend, const std::string& store, const fs::path& folder,
             int count) {
  tovanel::testing::TestApp app{unsigned_store(store)};
  app.env.set("APPDATA", folder.string());
  app.env.set("MYRTEL_BACKEND_URL", backend);
  const auto dirs = tovanel::app_data_dirs(app.env, app.package);
  if (!dirs || !tovanel::init_database(app.database, *dirs)) {
    std::fprintf(stderr, "could not open the database\n");
    return 1;
  }
  app.credentials.put(tovanel::kBackendUserIdAccount, "user-1");
  app.credentials.put(tovanel::kBackendAccessTokenAccount, "access-1");
  app.credentials.put(tovanel::kBackendRefreshTokenAccount, "refresh-1");
  {
    auto state = app.state.bootstrap->lock();
    if (!state) return 1;
    (*state)->signed_in = true;
    (*state)->user_name = "user-1";
    (*state)->email = "user-1";
  }

  const auto start = Steady::now();
  tovanel::photo_sync_task(app.context);
  const double run_ms = ms_since(start);
  const long peak = tovanel::bench::peak_bytes();

  const fs::path group = dirs->users / "user-1" / "groups" / kGroup;
  for (int i = 0; i < count; ++i) {
    if (!fs::exists(group / "thumbnails" / (photo_id(i) + ".jpg")) ||
        !fs::exists(group / "originals" / (photo_id(i) + ".jpg"))) {
      std::fprintf(stderr, "the run left %s without its files\n", photo_id(i).c_str());
      return 1;
    }
  }
  const auto update_start = Steady::now();
  for (int i = 0; i < count; ++i) {
    const std::string id = photo_id(i);
    const auto thumbnail = tovanel::update_photo_local_paths(
        app.database, *dirs, id, (group / "thumbnails" / (id + ".jpg")).string(), std::nullopt,
        "thumbnail");
    const auto original = tovanel::update_photo_local_paths(
        app.database, *dirs, id, std::nullopt, (group / "originals" / (id + ".jpg")).string(),
        "original");
    if (!thumbnail || !original) {
      std::fprintf(stderr, "update_photo_local_paths failed\n");
      return 1;
    }
  }
  const double update_ms = ms_since(update_start);
  std::printf("%.3f %ld %.3f\n", run_ms, peak, update_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--run") {
    return run_sync(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  }
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto curl = tovanel::find_program_on_path("curl", path_value);
  if (!curl) {
    std::fprintf(stderr, "curl must be on PATH\n");
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / ("sync_bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);

  tovanel::testing::FakeObjectStore store{kBucket};
  tovanel::testing::FakeBackend backend;
  {
    std::mt19937_64 random(15);
    std::string pool(kOriginalBytes * 2, '\0');
    for (auto& byte : pool) byte = static_cast<char>(random());
    for (int i = 0; i < count; ++i) {
      store.put(thumbnail_key(i), {.body = body(pool, kThumbnailBytes, i)});
      store.put(original_key(i), {.body = body(pool, kOriginalBytes, i)});
    }
  }
  backend.set_json("/api/desktop/groups", 200,
                   R"({"data":[{"id":")" + std::string(kGroup) + R"(","name":"One"}]})");
  backend.set_json("/api/desktop/photos", 200, photos_reply(count));

  // The network-and-disk anchor: the same objects, in the run's order, into files.
  const fs::path curl_folder = folder / "curl";
  const fs::path config = folder / "curl.config";
  {
    std::ofstream out(config);
    const std::string base = store.url() + "/" + kBucket + "/";
    for (const auto& key : {&thumbnail_key, &original_key}) {
      for (int i = 0; i < count; ++i) {
        out << "url = \"" << base << (*key)(i) << "\"\n"
            << "output = \"" << (curl_folder / (*key)(i)).string() << "\"\n";
      }
    }
  }
  const auto curl_start = Steady::now();
  if (!tovanel::bench::run_program(
          *curl, {"--silent", "--fail", "--create-dirs", "--config", config.native()}, nullptr,
          kChildTimeout)) {
    std::fprintf(stderr, "curl failed\n");
    return 1;
  }
  const double curl_ms = ms_since(curl_start);
  if (fs::file_size(curl_folder / original_key(count - 1)) != kOriginalBytes) {
    std::fprintf(stderr, "curl wrote a short file\n");
    return 1;
  }
  fs::remove_all(curl_folder);

  std::string child;
  if (!tovanel::bench::run_self(
          {"--run", backend.url(), store.url(), (folder / "data").native(), std::to_string(count)},
          child, kChildTimeout)) {
    std::fprintf(stderr, "the synchronisation run failed\n");
    return 1;
  }
  double run_ms = 0;
  long peak = 0;
  double update_ms = 0;
  if (std::sscanf(child.c_str(), "%lf %ld %lf", &run_ms, &peak, &update_ms) != 3) {
    std::fprintf(stderr, "unexpected child output: %s\n", child.c_str());
    return 1;
  }

  const double anchor_ms = curl_ms + update_ms;
  const double ratio = run_ms / anchor_ms;
  const double peak_mib = peak / 1048576.0;
  std::printf("photos: %d (thumbnails %zu bytes, originals %zu bytes), %zu objects\n", count,
              kThumbnailBytes, kOriginalBytes, store.requests().size());
  std::printf("synchronisation run:           %.1f ms\n", run_ms);
  std::printf("curl, one connection:          %.1f ms\n", curl_ms);
  std::printf("update_photo_local_paths x%d: %.1f ms\n", 2 * count, update_ms);
  std::printf("anchor:                        %.1f ms\n", anchor_ms);
  std::printf("time ratio to the anchor: %.2f (target <= 1.5) %s\n", ratio,
              ratio <= 1.5 ? "ok" : "MISSED");
  std::printf("peak memory of the run: %.1f MiB (target < 200) %s\n", peak_mib,
              peak_mib < 200 ? "ok" : "MISSED");
  fs::remove_all(folder);
  return 0;
}
