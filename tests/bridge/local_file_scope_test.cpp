/*
 * Follows a picture request from its asset address to an open file. local_file_path_from_url
 * decodes the path, resolve_local_file or open_local_file checks it against the roots of a
 * LocalFileScope, and local_file_cover_copy can then make a smaller copy from the opened file.
 * Roots come from a plain list in FixedScope; AppLocalFileScope combines fixed folders with the
 * viewer session and groups in AppState and with a callback. The tests use real files and links in
 * temporary folders, and change the state between requests to see that an existing scope follows
 * it.
 */
#include "bridge/local_file_scope.hpp"
#include "common/result.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/local_path_text.hpp"
#include "support/db_fixture.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {
namespace fs = std::filesystem;

// Scope whose roots are set at construction, so the path checks can be tested without an AppState
// or a database.
class FixedScope final : public LocalFileScope {
 public:
  explicit FixedScope(std::vector<fs::path> roots) : roots_(std::move(roots)) {}
  std::vector<fs::path> roots() const override { return roots_; }

 private:
  std::vector<fs::path> roots_;
};

TEST(LocalFileScope, AddressCarriesThePercentEncodedPath) {
  // The escapes are UTF-8 bytes: %EC%82%AC%EC%A7%84 decodes to 사진, %20 to a space and %23 to "#",
  // which would begin a fragment if left unescaped.
  EXPECT_EQ(local_file_path_from_url("asset://localhost/home/u/%EC%82%AC%EC%A7%84/a%20b%23c.jpg"),
            fs::path("/home/u/사진/a b#c.jpg"));
  EXPECT_EQ(local_file_path_from_url("asset://localhost/a.png?x=1"), fs::path("/a.png"));
  // A cut-off escape gives no path, and neither does an encoded NUL, at which system calls would
  // end the name early.
  EXPECT_FALSE(local_file_path_from_url("asset://localhost/a%2").has_value());
  EXPECT_FALSE(local_file_path_from_url("asset://localhost/a%00.png").has_value());
  EXPECT_FALSE(local_file_path_from_url("asset://localhost").has_value());
  EXPECT_FALSE(local_file_path_from_url("app://localhost/a.png").has_value());
}

TEST(LocalFileScope, ServesOnlyImagesInsideTheRoots) {
  testing::TempDir dir;
  const fs::path inside = dir.path() / "data";
  const fs::path outside = dir.path() / "elsewhere";
  fs::create_directories(inside / "사진 모음");
  fs::create_directories(outside);
  // One name combines non-ASCII letters, a space, "#" and an upper-case extension, which must
  // still count as an image.
  const fs::path korean = inside / "사진 모음" / "가을 #1.JPG";
  testing::write_file(korean, "jpeg");
  testing::write_file(inside / ".hidden.png", "png");
  testing::write_file(inside / "notes.txt", "text");
  testing::write_file(outside / "b.png", "png");
  fs::create_directories(inside / "folder.png");
  // Links are judged by their targets: link.png lies inside but leads outside, while
  // notes-link.png stays inside but leads to a .txt file.
  fs::create_symlink(outside / "b.png", inside / "link.png");
  fs::create_symlink(inside / "notes.txt", inside / "notes-link.png");
  // A sibling whose name merely begins like the root is not inside it.
  fs::create_directories(dir.path() / "data2");
  testing::write_file(dir.path() / "data2" / "c.png", "png");

  const FixedScope scope({inside});
  // The root is inserted unescaped, so the temporary folder's path must not hold characters with a
  // meaning in an address, such as "%" or "?".
  const auto path = local_file_path_from_url(
      "asset://localhost" + (inside).string() +
      "/%EC%82%AC%EC%A7%84%20%EB%AA%A8%EC%9D%8C/%EA%B0%80%EC%9D%84%20%231.JPG");
  ASSERT_TRUE(path);
  EXPECT_EQ(resolve_local_file(*path, scope), fs::canonical(korean));
  // A leading dot in the name is no reason to refuse a picture.
  EXPECT_TRUE(resolve_local_file(inside / ".hidden.png", scope).has_value());

  const struct {
    // The reasons are compared as exact text, so rewording a message in the resolver fails this
    // table. folder.png has an image name, and is refused for being a directory.
    fs::path path;
    const char* why;
  } refused[] = {
      {outside / "b.png", "outside the allowed folders"},
      {inside / "link.png", "outside the allowed folders"},
      {dir.path() / "data2" / "c.png", "outside the allowed folders"},
      {inside / "notes.txt", "not an image file"},
      {inside / "notes-link.png", "not an image file"},
      {inside / "missing.png", "file not found"},
      {inside / "folder.png", "not a regular file"},
  };
  for (const auto& c : refused) {
    const auto result = resolve_local_file(c.path, scope);
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.why) << c.path;
  }
  // The same file was refused above; adding its folder to the roots is enough to serve it.
  EXPECT_TRUE(resolve_local_file(outside / "b.png", FixedScope({inside, outside})).has_value());
}

TEST(LocalFileScope, AppScopeFollowsTheViewerSession) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "root");
  fs::create_directories(dir.path() / "pictures");
  fs::create_directories(dir.path() / "chosen");
  testing::write_file(dir.path() / "pictures" / "a.png", "png");
  testing::write_file(dir.path() / "chosen" / "b.webp", "webp");
  AppState state;
  // The "resources" folder is never created, so this also shows that a missing root does not stop
  // the later ones from being used.
  const AppLocalFileScope scope({dir.path() / "root", dir.path() / "resources"}, state,
                                [&] { return std::vector<fs::path>{dir.path() / "chosen"}; });
  EXPECT_FALSE(resolve_local_file(dir.path() / "pictures" / "a.png", scope).has_value());
  EXPECT_TRUE(resolve_local_file(dir.path() / "chosen" / "b.webp", scope).has_value());
  **state.viewer_session->lock() = ViewerSession{(dir.path() / "pictures" / "a.png").string(), {}};
  // The scope was built before the session was set, so it must read the state at request time. The
  // temporary returned by lock() ends with the assignment above, before this request starts.
  EXPECT_TRUE(resolve_local_file(dir.path() / "pictures" / "a.png", scope).has_value());
}

TEST(LocalFileScope, AppScopeServesTheLocalGroupsOfTheState) {
  testing::TempDir dir;
  for (const char* folder : {"root", "mine", "remote", "gallery/Sea"}) {
    fs::create_directories(dir.path() / folder);
  }
  for (const char* file : {"mine/a.jpg", "remote/b.jpg", "gallery/Sea/c.jpg"}) {
    testing::write_file(dir.path() / file, "jpg");
  }
  AppState state;
  const AppLocalFileScope scope({dir.path() / "root"}, state);
  // Turns a folder name relative to the temporary directory into the absolute path a group
  // carries, and leaves the remaining group fields at their defaults.
  const auto group = [&](std::string id, std::string type, std::string folder) {
    GroupSummary g;
    g.group_id = std::move(id);
    g.group_type = std::move(type);
    g.local_folder_path = (dir.path() / folder).string();
    return g;
  };
  // Both files are refused while the state has no groups, so their later success can only come
  // from the groups added below.
  for (const char* file : {"mine/a.jpg", "gallery/Sea/c.jpg"}) {
    EXPECT_FALSE(resolve_local_file(dir.path() / file, scope).has_value()) << file;
  }
  (**state.bootstrap->lock()).groups = {group("local-1", "local", "mine"),
                                        group("remote-1", "remote", "remote"),
                                        group("local-2", "local", "gallery/Sea")};
  for (const char* file : {"mine/a.jpg", "gallery/Sea/c.jpg"}) {
    EXPECT_TRUE(resolve_local_file(dir.path() / file, scope).has_value()) << file;
  }
  // Only a local group names a folder of this computer.
  EXPECT_FALSE(resolve_local_file(dir.path() / "remote" / "b.jpg", scope).has_value());
  (**state.bootstrap->lock()).groups.clear();
  // Removing the groups withdraws access at the next request; the earlier success is not
  // remembered.
  EXPECT_FALSE(resolve_local_file(dir.path() / "mine" / "a.jpg", scope).has_value());
}

// Reads from the descriptor's current position in blocks of up to 256 bytes. The loop ends at 0
// (end of file) and at -1 (error) alike, and the descriptor stays open for its owner.
std::string read_all(int fd) {
  std::string content;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
  return content;
}

TEST(LocalFileScope, ServesTheFileItOpenedAndChecked) {
  testing::TempDir dir;
  const fs::path inside = dir.path() / "data";
  const fs::path outside = dir.path() / "elsewhere";
  fs::create_directories(inside / "real");
  fs::create_directories(outside);
  // The contents tell the two files apart: "inside" has 6 bytes, the size expected below, and
  // "outside" has 7.
  testing::write_file(inside / "real" / "a.png", "inside");
  testing::write_file(outside / "a.png", "outside");
  const FixedScope scope({inside});

  auto opened = open_local_file(inside / "real" / "a.png", scope);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->path, fs::canonical(inside / "real" / "a.png"));
  EXPECT_EQ(opened->size, 6u);
  // The name now leads outside; what was opened is still the checked file.
  fs::rename(inside / "real", inside / "parked");
  fs::create_directory_symlink(outside, inside / "real");
  // A descriptor refers to the file itself and not to its name, so renaming the folder does not
  // change what is read.
  EXPECT_EQ(read_all(opened->fd.get()), "inside");

  // Opened through the link, the file is where the link leads.
  const auto through_link = open_local_file(inside / "real" / "a.png", scope);
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error(), "outside the allowed folders");
}

TEST(LocalFileScope, AnAddressMayAskItsPictureToCoverASide) {
  const struct {
    const char* url;
    std::optional<std::uint32_t> side;
  } cases[] = {
      {"asset://localhost/t/a.jpg?fit=240", 240},
      {"asset://localhost/t/a.jpg?x=1&fit=4096#top", 4096},
      {"asset://localhost/t/a.jpg", std::nullopt},
      {"asset://localhost/t/a%3Ffit=240.jpg", std::nullopt},  // an escaped "?" is the name's
      {"asset://localhost/t/a.jpg?fit=0", std::nullopt},
      {"asset://localhost/t/a.jpg?fit=4097", std::nullopt},
      {"asset://localhost/t/a.jpg?fit=24x", std::nullopt},
      {"asset://localhost/t/a.jpg?fit=-1", std::nullopt},
      {"asset://localhost/t/a.jpg?fit=", std::nullopt},
      {"asset://localhost/t/a.jpg?profit=240", std::nullopt},
      {"asset://localhost/t/a.jpg#x?fit=240", std::nullopt},  // a fragment's
  };
  // 4096 is accepted and 4097 is not. The parameter name must match as a whole: "profit=240" ends
  // in "fit=240" but gives no side.
  for (const auto& c : cases) EXPECT_EQ(local_file_cover_side(c.url), c.side) << c.url;
}

TEST(LocalFileScope, ACoverCopyIsMadeOfTheFileThatWasChecked) {
  testing::TempDir dir;
  const fs::path inside = dir.path() / "data";
  fs::create_directories(inside / "real");
  // Both sides are well above the 120 asked for below, so the copy can be expected to take fewer
  // bytes than the original.
  testing::write_jpeg_of(
      inside / "real" / "t.jpg",
      testing::image_of(PixelLayout::Rgb8, 512, 341,
                        [](const testing::SamplePlace& p) { return p.index % 9; }));
  const FixedScope scope({inside});
  auto opened = open_local_file(inside / "real" / "t.jpg", scope);
  ASSERT_TRUE(opened) << opened.error();
  // The name leads elsewhere by now; the copy is still of the checked file.
  fs::rename(inside / "real", inside / "parked");
  // The address names a path that is not the opened file; what counts here is its fit=120. The
  // picture has to be read through the descriptor, since opened->path no longer exists after the
  // rename.
  const auto copy = local_file_cover_copy(*opened, "asset://localhost/x/t.jpg?fit=120");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->path, opened->path);
  EXPECT_LT(copy->size, opened->size);
  const std::string bytes = read_all(copy->fd.get());
  // The size must equal the bytes still to be read, so the copy's descriptor has to stand at the
  // start of its data.
  EXPECT_EQ(bytes.size(), copy->size);
  // FF D8 opens a JPEG stream, so the copy is a JPEG like its source.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
  // Without a fit value no copy is made.
  EXPECT_FALSE(local_file_cover_copy(*opened, "asset://localhost/x/t.jpg"));
}

TEST(LocalFileScope, RefusesAFifoWithoutWaitingForAWriter) {
  testing::TempDir dir;
  // The .png name gets past the image check, which leaves the file type as the reason for refusal.
  const fs::path fifo = dir.path() / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A blocking open would wait here for ever: nothing writes to it.
  const auto opened = open_local_file(fifo, FixedScope({dir.path()}));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "not a regular file");
}

TEST(LocalFileScope, AsksForTheRegisteredFoldersOnlyWhenTheFixedOnesRefuse) {
  testing::TempDir dir;
  for (const char* folder : {"root", "chosen", "other"})
    fs::create_directories(dir.path() / folder);
  for (const char* file : {"root/a.png", "chosen/b.png", "other/c.png"}) {
    testing::write_file(dir.path() / file, "png");
  }
  AppState state;
  // Counts the callback's calls. The fixed root settles root/a.png with none; chosen/b.png and
  // other/c.png each cost one, the latter although it is refused in the end, which makes 2.
  int asked = 0;
  const AppLocalFileScope scope({dir.path() / "root"}, state, [&] {
    ++asked;
    return std::vector<fs::path>{dir.path() / "chosen"};
  });
  EXPECT_TRUE(open_local_file(dir.path() / "root" / "a.png", scope).has_value());
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(open_local_file(dir.path() / "chosen" / "b.png", scope).has_value());
  EXPECT_FALSE(open_local_file(dir.path() / "other" / "c.png", scope).has_value());
  EXPECT_EQ(asked, 2);
}

TEST(LocalFileScope, FixedRootsTakeTheSourceTreeOnlyWhenGiven) {
  // Each optional folder contributes its "assets" subfolder, so /opt/tovanel becomes
  // /opt/tovanel/assets, and an empty optional adds nothing. The data folder comes first and is
  // taken as it stands.
  EXPECT_EQ(fixed_local_file_roots("/data/Tovanel", fs::path("/opt/tovanel"), std::nullopt),
            (std::vector<fs::path>{"/data/Tovanel", "/opt/tovanel/assets"}));
  EXPECT_EQ(fixed_local_file_roots("/data/Tovanel", std::nullopt, fs::path("/src/tovanel")),
            (std::vector<fs::path>{"/data/Tovanel", "/src/tovanel/assets"}));
}

TEST(LocalFileScope, StoredLocalFoldersComeFromTheDatabaseWhenAsked) {
  testing::DbFixture db;
  testing::TempDir dir;
  for (const char* folder : {"pictures", "gallery/nature", "removed", "remote"}) {
    fs::create_directories(dir.path() / folder);
    testing::write_file(dir.path() / folder / "a.jpg", "jpeg");
  }
  AppState state;
  // The callback captures this flag by reference, so the test can make the folder lookup fail
  // after the scope has been built.
  bool dirs_fail = false;
  const AppLocalFileScope scope(
      {db.dirs().root}, state, stored_local_folders(db.database, [&] {
        return dirs_fail ? Result<AppDataDirs, std::string>(std::unexpected("no data folder"))
                         : db.dirs();
      }));
  const auto served = [&](const char* folder) {
    return open_local_file(dir.path() / folder / "a.jpg", scope).has_value();
  };
  EXPECT_FALSE(served("pictures"));

  const auto path = [&](const char* folder) { return (dir.path() / folder).string(); };
  // For a local group, group_description holds the folder path. The rows differ in type and
  // deletion mark: 'p' and 'n' are live local groups, 'd' has a non-null deleted_at and 'r' is
  // remote. The paths are pasted between quotes, so the temporary path must not contain a single
  // quote.
  db.exec(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_type, group_description, "
      "deleted_at) VALUES ('p', 'Pictures', 'u', 'local', '" +
      path("pictures") +
      "', NULL), "
      "('n', 'nature', 'u', 'local', '" +
      path("gallery/nature") +
      "', NULL), "
      "('d', 'Removed', 'u', 'local', '" +
      path("removed") +
      "', 'gone'), "
      "('r', 'Remote', 'u', 'remote', '" +
      path("remote") + "', NULL)");
  // Read afresh on every request: no restart needed.
  EXPECT_TRUE(served("pictures"));
  EXPECT_TRUE(served("gallery/nature"));
  EXPECT_FALSE(served("removed"));
  EXPECT_FALSE(served("remote"));

  // When the data folder cannot be determined, the stored folders drop out, even though the same
  // file was served a moment ago.
  dirs_fail = true;
  EXPECT_FALSE(served("pictures"));
  dirs_fail = false;
  // The folder lookup works again here, so this refusal comes from the unreadable database
  // passphrase alone.
  db.store.fail_reads(std::string(kDatabasePassphraseAccount),
                      CredentialError::no_access("the keyring is locked"));
  EXPECT_FALSE(served("pictures"));
}

// Folders whose paths are not UTF-8 are named by their path texts in the
// viewer session, the state and the database; their files are served by the
// addresses the pages make of those texts.
TEST(LocalFileScope, FoldersNamedByTheirPathTextsServeTheirFiles) {
  testing::DbFixture db;
  testing::TempDir dir;
  // \xe9 followed by a plain letter is not valid UTF-8. A hex escape takes in all hex digits after
  // it, so the next letter in these literals must not be a to f.
  for (const char* folder : {"vi\xe9w", "gr\xe9up", "st\xe9red"}) {
    fs::create_directories(dir.path() / folder);
    testing::write_file(dir.path() / folder / "\xe9t\xe9.jpg", "jpeg");
  }
  const auto text = [&](const std::string& below) {
    return local_path_text((dir.path() / below).native());
  };
  AppState state;
  const AppLocalFileScope scope({db.dirs().root}, state,
                                stored_local_folders(db.database, [&] { return db.dirs(); }));
  const auto served = [&](const char* folder) {
    // The address is made by replacing the path text's prefix with kLocalFileBase and keeping the
    // rest unchanged, so decoding it must give back the original bytes.
    const std::string file = text(std::string(folder) + "/\xe9t\xe9.jpg");
    EXPECT_TRUE(file.starts_with(kLocalPathUriPrefix)) << file;
    const auto path = local_file_path_from_url(std::string(kLocalFileBase) +
                                               file.substr(kLocalPathUriPrefix.size()));
    EXPECT_TRUE(path) << file;
    // EXPECT_TRUE lets the test go on after a failure, so the path is tested again before it is
    // dereferenced.
    return path && open_local_file(*path, scope).has_value();
  };
  // Nothing names the folders yet. Below, each is registered through a different source: the first
  // in the viewer session, the second in the state's groups, the third in the database.
  for (const char* folder : {"vi\xe9w", "gr\xe9up", "st\xe9red"}) EXPECT_FALSE(served(folder));

  **state.viewer_session->lock() = ViewerSession{text("vi\xe9w/\xe9t\xe9.jpg"), {}};
  GroupSummary group;
  group.group_id = "local-1";
  group.group_type = "local";
  group.local_folder_path = text("gr\xe9up");
  (**state.bootstrap->lock()).groups = {group};
  // deleted_at is left out of this row, and the group still counts as live.
  db.exec(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_type, group_description) "
      "VALUES ('s', 'Stored', 'u', 'local', " +
      sql_string_literal(text("st\xe9red")) + ")");
  for (const char* folder : {"vi\xe9w", "gr\xe9up", "st\xe9red"}) EXPECT_TRUE(served(folder));
}

}  // namespace
}  // namespace tovanel
