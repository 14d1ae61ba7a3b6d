// Synchronisation runs of 100, 1,000 and 10,000 photos (groups of at most
// 1,000, as the backend lists them) from the fake backend and object store on
// loopback, against an anchor that does the same work with the plainest
// tools, in the same run and on the same disk:
//   - curl --parallel with as many transfers at once as the run uses, over the
//     same store and its kept connections, writing the same objects (every
//     thumbnail, then every full-size photo) into files;
//   - the same 2 x N path updates on the same database, one transaction per
//     batch of 100 on one connection per pass.
// The store serves every body from files on disk (a pool of distinct,
// incompressible bodies), so large counts cost it no memory. Anchor and run
// alternate, in turns, over several repeats; the figures are the minimum and
// median of wall and CPU time, the median of the paired time ratios, the
// cost per photo against the smallest count, and the run's peak memory.
//
//   sync_bench [--repeats N] [--thumbnail-kib K] [--original-kib K]
//              [--folder DIR] [count ...]
//
// Every measurement happens in a child process (this program run again), so
// that the fakes and the set-up do not count in its time or memory.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "common/http_transfers.hpp"
#include "common/process_run.hpp"
#include "core/backend_session.hpp"
#include "fakes/fake_backend.hpp"
#include "fakes/fake_object_store.hpp"
#include "fakes/test_app.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_writes.hpp"
#include "sync/path_batch.hpp"
#include "sync/photo_sync_task.hpp"

namespace {

using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The fake store, the app's store settings and the addresses curl fetches share this name; a
// mismatch would leave one side asking for objects the store does not hold.
constexpr const char* kBucket = "photos";
constexpr const char* kUser = "user-1";
// Photo i belongs to group i / 1000, both in the replies and in group_folder(), so the checks look
// for a file where its group puts it.
constexpr int kPhotosPerGroup = 1000;  // what one photo list request brings
constexpr int kPoolSize = 16;          // distinct bodies of each kind
// The limit for one child, be it curl, a run or the row updates; a child that hits it fails the
// whole benchmark.
constexpr auto kChildTimeout = std::chrono::minutes(30);
// COALESCE keeps the stored path when the bound one is null, so a pass can set its own column and
// leave the other pass's alone. The state has no such guard: the last pass to write it wins.
constexpr const char* kUpdateSql =
    "UPDATE photos SET local_thumbnail_path = COALESCE(?2, local_thumbnail_path), "
    "local_original_path = COALESCE(?3, local_original_path), download_state = ?4, "
    "updated_at = datetime('now') WHERE photo_id = ?1";

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// User and system time together, as a running total: callers take the difference of two readings.
// `who` chooses this process or its children, and children count only once they have been waited
// for.
double cpu_ms(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Five digits with leading zeros, so photo 7 is "p00007". The buffer fits any int: the letter, at
// most eleven characters and the closing zero.
std::string photo_id(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "p%05d", i);
  return id;
}
// Names count from one while indexes count from zero: index 0 is "g1".
std::string group_id(int g) {
  return "g" + std::to_string(g + 1);
}
// Rounds up, so a part-filled group counts: 1,000 photos give (1000 + 999) / 1000 = 1 group, 1,001
// give 2.
int group_count(int photos) {
  return (photos + kPhotosPerGroup - 1) / kPhotosPerGroup;
}
// The key doubles as the relative path curl writes to, so thumbnails and originals land in folders
// "t" and "o" and cannot overwrite each other.
std::string thumbnail_key(int i) {
  return "t/" + photo_id(i) + ".jpg";
}
std::string original_key(int i) {
  return "o/" + photo_id(i) + ".jpg";
}

std::string groups_reply(int groups) {
  std::string items;
  for (int g = 0; g < groups; ++g) {
    // The inner parentheses build a std::string first; without them the comma and the raw literal
    // would be two character pointers, which cannot be added.
    items += (g > 0 ? "," : "") +
             (R"({"id":")" + group_id(g) + R"(","name":"Group )" + std::to_string(g + 1) + R"("})");
  }
  return R"({"data":[)" + items + "]}";
}

// Covers photos `from` up to but not including `to`; equal bounds give an empty list. The ids need
// no JSON escaping, as they hold only letters and digits.
std::string photos_reply(int from, int to) {
  std::string items;
  for (int i = from; i < to; ++i) {
    items +=
        (i > from ? "," : "") + (R"({"id":")" + photo_id(i) + R"(","thumbnailObjectKey":")" +
                                 thumbnail_key(i) + R"(","originalObjectKey":")" + original_key(i) +
                                 R"(","uploadedAt":"2024-05-01T00:00:00Z"})");
  }
  return R"({"photos":[)" + items + "]}";
}

// Must follow the layout the app itself uses under APPDATA: child_run() looks for the downloaded
// files here. child_rows() only turns the path into text for its rows and creates no photo files.
fs::path group_folder(const fs::path& data, int i) {
  return data / "com.tovanel.desktop" / "Tovanel" / "users" / kUser / "groups" /
         group_id(i / kPhotosPerGroup);
}

// Both keys stay unset, matching the anchor, whose curl requests carry no credentials either.
tovanel::ObjectStoreConfig unsigned_store(const std::string& url) {
  return tovanel::ObjectStoreConfig{.bucket = kBucket,
                                    .endpoint = url + "/",
                                    .region = "ap-northeast-2",
                                    .access_key = std::nullopt,
                                    .secret_key = std::nullopt,
                                    .public_base_url = std::nullopt};
}

// Points `app` at its data in `folder` and at `backend`; the folders, or none
// when the database cannot be opened.
std::optional<tovanel::AppDataDirs> open_data(tovanel::testing::TestApp& app,
                                              const fs::path& folder, const std::string& backend) {
  app.env.set("APPDATA", folder.string());
  app.env.set("MYRTEL_BACKEND_URL", backend);
  // The folders are worked out from the environment, so APPDATA has to be set before this call.
  auto dirs = tovanel::app_data_dirs(app.env, app.package);
  // The second open derives the file's key once, as the program's start-up
  // does for the program's life.
  if (!dirs || !tovanel::init_database(app.database, *dirs) ||
      !tovanel::init_database(app.database, *dirs)) {
    std::fprintf(stderr, "could not open the database\n");
    return std::nullopt;
  }
  return *dirs;
}

// The first lines of the log that tell of a failure.
void print_failures(const fs::path& log) {
  // If the log cannot be opened, the first read fails and nothing is printed.
  std::ifstream in(log);
  int shown = 0;
  for (std::string line; shown < 10 && std::getline(in, line);) {
    if (line.find("failed") == std::string::npos) continue;
    std::fprintf(stderr, "%s\n", line.c_str());
    ++shown;
  }
}

// Child: one signed-in first run into `folder`, checked afterwards.
// Prints "wall_ms cpu_ms peak_bytes".
int child_run(const std::string& backend, const std::string& store, const fs::path& folder,
              int count) {
  // The session is set up by hand, credentials first and then the signed-in state, so that no
  // sign-in is part of what is timed.
  tovanel::testing::TestApp app{unsigned_store(store)};
  const auto dirs = open_data(app, folder, backend);
  if (!dirs) return 1;
  app.credentials.put(tovanel::kBackendUserIdAccount, kUser);
  app.credentials.put(tovanel::kBackendAccessTokenAccount, "access-1");
  app.credentials.put(tovanel::kBackendRefreshTokenAccount, "refresh-1");
  {
    // The block lets go of the lock before the run starts; a task that needed the state would
    // otherwise wait on a hold that this same thread keeps.
    auto state = app.state.bootstrap->lock();
    if (!state) return 1;
    (*state)->signed_in = true;
    (*state)->user_name = kUser;
    (*state)->email = kUser;
  }

  // Kept events would count in this process's memory, and a run of 10,000 photos sends 20,015 of
  // them. The number sent is still available afterwards for the check below.
  app.shell.stop_keeping_events();
  // Opening the database and signing in have already used CPU time, so the run's share is the
  // difference from this reading.
  const double cpu_start = cpu_ms(RUSAGE_SELF);
  const auto start = Steady::now();
  tovanel::photo_sync_task(app.context);
  const double wall = ms_since(start);
  const double cpu = cpu_ms(RUSAGE_SELF) - cpu_start;
  // Read before the checks below, so that their own memory cannot raise the figure.
  const long peak = tovanel::bench::peak_bytes();

  // Two for the groups, one a group, one a photo in each pass, the completion
  // and the two states.
  const std::size_t events = app.shell.events_emitted();
  // For 1,000 photos in one group this is 5 + 1 + 2,000 = 2,006. A run that skipped or repeated
  // photos would give a time not worth comparing, so a different number fails the child.
  if (events != 5 + static_cast<std::size_t>(group_count(count) + 2 * count)) {
    std::fprintf(stderr, "the run sent %zu events\n", events);
    return 1;
  }
  // The clock has stopped by now, so looking at two files a photo costs the figures nothing. The
  // first photo with a file missing ends the child.
  for (int i = 0; i < count; ++i) {
    const fs::path group = group_folder(folder, i);
    if (!fs::exists(group / "thumbnails" / (photo_id(i) + ".jpg")) ||
        !fs::exists(group / "originals" / (photo_id(i) + ".jpg"))) {
      std::fprintf(stderr, "the run left %s without its files\n", photo_id(i).c_str());
      print_failures(dirs->logs / "photo_sync.log");
      return 1;
    }
  }
  auto connection = app.database.open(dirs->db);
  if (!connection) return 1;
  auto unwritten = connection->prepare(
      "SELECT COUNT(*) FROM photos WHERE local_thumbnail_path IS NULL OR local_original_path IS "
      "NULL OR download_state != 'original'");
  // Three things fail here: a query that cannot be prepared, a step that errors or brings no row,
  // and a count above zero.
  if (!unwritten || !unwritten->step().value_or(false) || unwritten->column_int64(0) != 0) {
    std::fprintf(stderr, "the run left rows without their paths\n");
    return 1;
  }
  // measure() reads these three numbers back with sscanf, so their order and form must match
  // there. They are printed only after the checks have passed.
  std::printf("%.3f %.3f %ld\n", wall, cpu, peak);
  return 0;
}

// Child: the anchor's row updates on a database holding the run's rows.
// Prints "wall_ms cpu_ms".
int child_rows(const fs::path& folder, int count) {
  // The steps below work on the database alone, so the backend address given next merely fills the
  // setting.
  tovanel::testing::TestApp app;
  const auto dirs = open_data(app, folder, "http://127.0.0.1:1");
  if (!dirs) return 1;
  std::vector<tovanel::PhotoItem> photos(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto& photo = photos[static_cast<std::size_t>(i)];
    photo.photo_id = photo_id(i);
    photo.group_id = group_id(i / kPhotosPerGroup);
    photo.uploader_id = "u";
    photo.thumbnail_object_key = thumbnail_key(i);
    photo.original_object_key = original_key(i);
    photo.uploaded_at = "2024-05-01T00:00:00Z";
    photo.download_state = "none";
  }
  // The rows go in without paths and before the clock starts, so the timed part is the updates,
  // not the inserts.
  if (!tovanel::upsert_photos(app.database, *dirs, photos)) return 1;

  const double cpu_start = cpu_ms(RUSAGE_SELF);
  const auto start = Steady::now();
  for (const char* kind : {"thumbnails", "originals"}) {
    // Opened inside the timed part, once a pass, so the anchor's time includes opening its two
    // connections.
    auto connection = app.database.open(dirs->db);
    if (!connection) return 1;
    auto update = connection->prepare(kUpdateSql);
    if (!update) return 1;
    const bool thumbnails = std::string(kind) == "thumbnails";
    // The last batch may be short: with batches of 100, 250 photos go as 0 to 100, 100 to 200 and
    // 200 to 250.
    for (int from = 0; from < count; from += static_cast<int>(tovanel::PathBatch::kRows)) {
      if (!connection->exec("BEGIN")) return 1;
      const int to = std::min(count, from + static_cast<int>(tovanel::PathBatch::kRows));
      for (int i = from; i < to; ++i) {
        const std::string path = (group_folder(folder, i) / kind / (photo_id(i) + ".jpg")).string();
        // SQLite refuses new values on a statement that has been stepped and not reset, and this
        // one is prepared once and reused for the whole pass.
        update->reset();
        // The column of the other kind is bound to null, which the COALESCE in kUpdateSql turns
        // into "leave as it is". After both passes a row has its two paths and the state
        // "original".
        if (!update->bind_text(1, photo_id(i)) ||
            !(thumbnails ? update->bind_text(2, path) : update->bind_null(2)) ||
            !(thumbnails ? update->bind_null(3) : update->bind_text(3, path)) ||
            !update->bind_text(4, thumbnails ? "thumbnail" : "original") || !update->run()) {
          // Leaves with the batch uncommitted; the non-zero exit makes the parent give up the
          // measurement, and the database is deleted with its folder.
          return 1;
        }
      }
      if (!connection->exec("COMMIT")) return 1;
    }
  }
  std::printf("%.3f %.3f\n", ms_since(start), cpu_ms(RUSAGE_SELF) - cpu_start);
  return 0;
}

// `ok` stays false until the child has exited with 0. The wall time here includes starting the
// process; measure() uses it for curl, while the other children print figures of their own that
// leave their set-up out.
struct Ran {
  bool ok = false;
  std::string output;
  double wall_ms = 0;
  double cpu_ms = 0;  // of the child as the kernel counted it
};

Ran run_child(const fs::path& program, std::vector<std::string> arguments) {
  tovanel::ProcessRequest request;
  request.program = program;
  request.arguments = std::move(arguments);
  request.timeout = kChildTimeout;
  request.capture_output = true;
  if (const char* path = std::getenv("PATH")) request.environment = {std::string("PATH=") + path};
  // This total covers all children waited for so far, so the difference belongs to this child only
  // while children run one at a time.
  const double cpu_before = cpu_ms(RUSAGE_CHILDREN);
  const auto start = Steady::now();
  const auto done = tovanel::run_process(request);
  Ran ran;
  ran.wall_ms = ms_since(start);
  ran.cpu_ms = cpu_ms(RUSAGE_CHILDREN) - cpu_before;
  if (!done || done->exit_code != 0) {
    std::fprintf(stderr, "%s failed: %s\n", program.c_str(),
                 done ? done->errors.c_str() : done.error().message.c_str());
    return ran;
  }
  ran.ok = true;
  ran.output = done->output;
  return ran;
}

// Takes a copy, so sorting leaves the caller's values in the order of the repeats. An even number
// gives the mean of the middle two: 4, 1, 3, 2 gives 2.5. There must be at least one value, which
// main() ensures by keeping the repeats at one or more.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
double minimum(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Options {
  int repeats = 5;
  std::size_t thumbnail_bytes = 48 * 1024;
  std::size_t original_bytes = 1024 * 1024;
  fs::path folder = fs::temp_directory_path();
  std::vector<int> counts;
};

// Entry r of each list comes from repeat r, which is what makes the ratios paired. The anchor's
// wall time is the sum of its curl and row parts, and `peak` is the highest of the repeats, not a
// median.
struct Figures {
  int count = 0;
  std::vector<double> run_wall, run_cpu, anchor_wall, anchor_cpu, curl_wall, rows_wall, ratios;
  long peak = 0;
};

void print_row(const char* name, const std::vector<double>& wall, const std::vector<double>& cpu) {
  std::printf("  %-24s wall min %9.1f  median %9.1f ms", name, minimum(wall), median(wall));
  // The two parts of the anchor are passed without CPU times and print their wall time alone.
  if (!cpu.empty()) std::printf("   cpu min %9.1f  median %9.1f ms", minimum(cpu), median(cpu));
  std::printf("\n");
}

// The pool of bodies the store serves: incompressible bytes behind a JPEG
// start marker, each file different.
bool make_pool(const fs::path& pool, const Options& options) {
  fs::create_directories(pool);
  // The fixed seed gives the same bodies for the same sizes, so separate invocations move the same
  // bytes.
  std::mt19937_64 random(15);
  for (const auto& [kind, size] :
       {std::pair{"t", options.thumbnail_bytes}, std::pair{"o", options.original_bytes}}) {
    for (int i = 0; i < kPoolSize; ++i) {
      std::string bytes(size, '\0');
      for (auto& byte : bytes) byte = static_cast<char>(random());
      // Needs at least two bytes, which holds because main() raises both sizes to 1 KiB or more.
      bytes.replace(0, 2, "\xFF\xD8");
      std::ofstream out(pool / (std::string(kind) + std::to_string(i)), std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) return false;
    }
  }
  return true;
}

std::optional<Figures> measure(int count, const Options& options, const fs::path& work,
                               const fs::path& curl) {
  namespace testing = tovanel::testing;
  testing::FakeObjectStore store{kBucket, std::nullopt, {.keep_alive = true}};
  testing::FakeBackend backend;
  const fs::path pool = work / "pool";
  for (int i = 0; i < count; ++i) {
    // Photos 0, 16, 32 and so on share a body, so 10,000 photos put 20,000 keys over just 32
    // files.
    const std::string slot = std::to_string(i % kPoolSize);
    store.put(thumbnail_key(i), {.file = pool / ("t" + slot)});
    store.put(original_key(i), {.file = pool / ("o" + slot)});
  }
  const int groups = group_count(count);
  // The group list is the same for all repeats and is set once; the photo lists are queued afresh
  // for each run.
  backend.set_json("/api/desktop/groups", 200, groups_reply(groups));

  const fs::path config = work / "curl.config";
  const fs::path curl_folder = work / "curl";
  {
    // The block closes the file, and so flushes it, before curl reads it. A file is used because
    // up to 20,000 addresses and output paths would be too much for a command line.
    std::ofstream out(config);
    const std::string base = store.url() + "/" + kBucket + "/";
    // All thumbnails come before the first original, the order of the run's two passes.
    for (const auto& key : {&thumbnail_key, &original_key}) {
      for (int i = 0; i < count; ++i) {
        out << "url = \"" << base << (*key)(i) << "\"\n"
            << "output = \"" << (curl_folder / (*key)(i)).string() << "\"\n";
      }
    }
  }
  // Taken from the constant the app's own transfers use, so the anchor follows if that limit
  // changes.
  const std::string parallel = std::to_string(tovanel::kTransfersPerHost);

  Figures figures;
  figures.count = count;
  std::printf("%d photos in %d group%s: %d objects of %zu and %zu bytes; load average %s\n", count,
              groups, groups == 1 ? "" : "s", 2 * count, options.thumbnail_bytes,
              options.original_bytes, load_average().c_str());
  std::fflush(stdout);
  for (int repeat = 0; repeat < options.repeats; ++repeat) {
    double run_wall = 0;
    double anchor_wall = 0;
    const auto run_subject = [&]() -> bool {
      // The replies name no group, so they have to be queued in the order of the group list. With
      // 1,001 photos the second one holds p01000 alone.
      for (int g = 0; g < groups; ++g) {
        const int from = g * kPhotosPerGroup;
        backend.queue_reply("/api/desktop/photos",
                            {.body = photos_reply(from, std::min(count, from + kPhotosPerGroup))});
      }
      const fs::path data = work / "data";
      const Ran ran = run_child("/proc/self/exe", {"--run", backend.url(), store.url(),
                                                   data.native(), std::to_string(count)});
      // Deleted before the result is looked at, so the next repeat is a first run again and a
      // failed one leaves nothing behind.
      fs::remove_all(data);
      double wall = 0;
      double cpu = 0;
      long peak = 0;
      if (!ran.ok || std::sscanf(ran.output.c_str(), "%lf %lf %ld", &wall, &cpu, &peak) != 3) {
        return false;
      }
      figures.run_wall.push_back(wall);
      figures.run_cpu.push_back(cpu);
      figures.peak = std::max(figures.peak, peak);
      run_wall = wall;
      return true;
    };
    const auto run_anchor = [&]() -> bool {
      // With --fail an HTTP error is not saved as if it were a photo, and --create-dirs makes the
      // "t" and "o" folders, which are gone after each repeat.
      const Ran fetched = run_child(curl, {"--parallel", "--parallel-max", parallel, "--silent",
                                           "--fail", "--create-dirs", "--config", config.native()});
      // file_size throws for a missing file, so it is asked only once curl has succeeded. The last
      // original stands for the rest, and `count - 1` relies on main() accepting only counts above
      // zero.
      const bool whole = fetched.ok && fs::file_size(curl_folder / original_key(count - 1)) ==
                                           options.original_bytes;
      fs::remove_all(curl_folder);
      if (!whole) return false;
      const fs::path rows_folder = work / "rows";
      const Ran rows =
          run_child("/proc/self/exe", {"--rows", rows_folder.native(), std::to_string(count)});
      fs::remove_all(rows_folder);
      double wall = 0;
      double cpu = 0;
      if (!rows.ok || std::sscanf(rows.output.c_str(), "%lf %lf", &wall, &cpu) != 2) return false;
      figures.curl_wall.push_back(fetched.wall_ms);
      figures.rows_wall.push_back(wall);
      // Fetching and updating happen one after the other here, so their times add up; the cost of
      // deleting the files between them is left out.
      figures.anchor_wall.push_back(fetched.wall_ms + wall);
      figures.anchor_cpu.push_back(fetched.cpu_ms + cpu);
      anchor_wall = fetched.wall_ms + wall;
      return true;
    };
    // Turns alternate, so that a drift in the machine's load falls on both.
    const bool anchor_first = repeat % 2 == 0;
    // Repeat 0 starts with the anchor, repeat 1 with the run, and so on. The && skips the second
    // half once the first has failed.
    if (!(anchor_first ? run_anchor() && run_subject() : run_subject() && run_anchor())) {
      return std::nullopt;
    }
    // Both times come from the same repeat, close together, so a slow spell on the machine weighs
    // on both sides of the ratio.
    figures.ratios.push_back(run_wall / anchor_wall);
    std::printf("  repeat %d: run %.1f ms, anchor %.1f ms, ratio %.2f\n", repeat + 1, run_wall,
                anchor_wall, run_wall / anchor_wall);
    std::fflush(stdout);
  }
  print_row("synchronisation run", figures.run_wall, figures.run_cpu);
  print_row("anchor", figures.anchor_wall, figures.anchor_cpu);
  print_row(("  curl --parallel-max " + parallel).c_str(), figures.curl_wall, {});
  print_row("  row updates", figures.rows_wall, {});
  std::printf("  CPU ratio of the medians: %.2f; load average now %s\n",
              median(figures.run_cpu) / median(figures.anchor_cpu), load_average().c_str());
  std::fflush(stdout);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // The child modes are told apart before any option is read, since the parser below knows neither
  // word and would answer with the usage text. The operand counts must match what measure()
  // passes.
  if (argc == 6 && std::string(argv[1]) == "--run") {
    return child_run(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  }
  if (argc == 4 && std::string(argv[1]) == "--rows") {
    return child_rows(argv[2], std::atoi(argv[3]));
  }
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, falls through every branch to the usage text,
    // because atoi makes 0 of it.
    const bool has_value = i + 1 < argc;
    if (arg == "--repeats" && has_value) {
      // Steps over the value so the loop does not take it for a count. Zero, a negative number or
      // plain text becomes 1, which median() and minimum() need.
      options.repeats = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--thumbnail-kib" && has_value) {
      options.thumbnail_bytes = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i]))) * 1024;
    } else if (arg == "--original-kib" && has_value) {
      options.original_bytes = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i]))) * 1024;
    } else if (arg == "--folder" && has_value) {
      options.folder = argv[++i];
    } else if (std::atoi(arg.c_str()) > 0) {
      options.counts.push_back(std::atoi(arg.c_str()));
    } else {
      std::fprintf(stderr,
                   "usage: sync_bench [--repeats N] [--thumbnail-kib K] [--original-kib K] "
                   "[--folder DIR] [count ...]\n");
      return 2;
    }
  }
  if (options.counts.empty()) options.counts = {100, 1000, 10000};
  // Sorted so that the first figures are those of the smallest count, the base of the
  // cost-per-photo comparison.
  std::sort(options.counts.begin(), options.counts.end());

  const std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto curl = tovanel::find_program_on_path("curl", path_value);
  if (!curl) {
    std::fprintf(stderr, "curl must be on PATH\n");
    return 1;
  }
  // The process id keeps two benchmarks in the same folder apart. All files of the benchmark lie
  // below this one folder, so a single remove_all clears them.
  const fs::path work = options.folder / ("sync_bench-" + std::to_string(::getpid()));
  if (!make_pool(work / "pool", options)) {
    std::fprintf(stderr, "could not write the bodies into %s\n", work.c_str());
    return 1;
  }
  std::printf("%d interleaved repeats; %zu transfers at once; files in %s\n", options.repeats,
              tovanel::kTransfersPerHost, work.c_str());
  std::vector<Figures> all;
  for (const int count : options.counts) {
    auto figures = measure(count, options, work, *curl);
    if (!figures) {
      fs::remove_all(work);
      return 1;
    }
    all.push_back(std::move(*figures));
  }
  fs::remove_all(work);

  const Figures& smallest = all.front();
  // If 100 photos take 500 ms, that is 5 ms each; 10,000 in 55,000 ms are 5.5 ms each, a ratio of
  // 1.10 and within the target.
  const double smallest_per_photo = median(smallest.run_wall) / smallest.count;
  for (const Figures& figures : all) {
    // Compares addresses, not counts, so a count given twice is still set against the first.
    if (&figures == &smallest) continue;
    const double per_photo = median(figures.run_wall) / figures.count;
    std::printf(
        "%d photos: cost per photo against %d photos: %.2f (%.3f ms against %.3f ms; "
        "target <= 1.2) %s\n",
        figures.count, smallest.count, per_photo / smallest_per_photo, per_photo,
        smallest_per_photo, per_photo / smallest_per_photo <= 1.2 ? "ok" : "MISSED");
  }
  // The verdicts first: the last lines keep their plain form, one pair a count.
  for (const Figures& figures : all) {
    // The median of the paired ratios, not the ratio of the medians: with 1.0, 1.2 and 2.0 it is
    // 1.2, and one disturbed repeat does not decide the verdict.
    const double ratio = median(figures.ratios);
    const double peak_mib = static_cast<double>(figures.peak) / 1048576.0;
    std::printf("%d photos: time %s, memory %s\n", figures.count, ratio <= 1.3 ? "ok" : "MISSED",
                peak_mib < 200 ? "ok" : "MISSED");
  }
  for (const Figures& figures : all) {
    std::printf("%d photos: time ratio to the anchor: %.2f (target <= 1.3)\n", figures.count,
                median(figures.ratios));
    std::printf("%d photos: peak memory of the run: %.1f MiB\n", figures.count,
                static_cast<double>(figures.peak) / 1048576.0);
  }
  // A missed target does not change the exit status: 0 means that everything was measured, and the
  // verdicts are in the text alone.
  return 0;
}
