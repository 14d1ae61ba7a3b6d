#include "bridge/local_file_scope.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {
namespace fs = std::filesystem;

class FixedScope final : public LocalFileScope {
 public:
  explicit FixedScope(std::vector<fs::path> roots) : roots_(std::move(roots)) {}
  std::vector<fs::path> roots() const override { return roots_; }

 private:
  std::vector<fs::path> roots_;
};

TEST(LocalFileScope, AddressCarriesThePercentEncodedPath) {
  EXPECT_EQ(local_file_path_from_url("asset://localhost/home/u/%EC%82%AC%EC%A7%84/a%20b%23c.jpg"),
            fs::path("/home/u/사진/a b#c.jpg"));
  EXPECT_EQ(local_file_path_from_url("asset://localhost/a.png?x=1"), fs::path("/a.png"));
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
  const fs::path korean = inside / "사진 모음" / "가을 #1.JPG";
  testing::write_file(korean, "jpeg");
  testing::write_file(inside / ".hidden.png", "png");
  testing::write_file(inside / "notes.txt", "text");
  testing::write_file(outside / "b.png", "png");
  fs::create_directories(inside / "folder.png");
  fs::create_symlink(outside / "b.png", inside / "link.png");
  fs::create_symlink(inside / "notes.txt", inside / "notes-link.png");
  // A sibling whose name merely begins like the root is not inside it.
  fs::create_directories(dir.path() / "data2");
  testing::write_file(dir.path() / "data2" / "c.png", "png");

  const FixedScope scope({inside});
  const auto path = local_file_path_from_url(
      "asset://localhost" + (inside).string() +
      "/%EC%82%AC%EC%A7%84%20%EB%AA%A8%EC%9D%8C/%EA%B0%80%EC%9D%84%20%231.JPG");
  ASSERT_TRUE(path);
  EXPECT_EQ(resolve_local_file(*path, scope), fs::canonical(korean));
  EXPECT_TRUE(resolve_local_file(inside / ".hidden.png", scope).has_value());

  const struct {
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
  const AppLocalFileScope scope({dir.path() / "root", dir.path() / "resources"}, state,
                                [&] { return std::vector<fs::path>{dir.path() / "chosen"}; });
  EXPECT_FALSE(resolve_local_file(dir.path() / "pictures" / "a.png", scope).has_value());
  EXPECT_TRUE(resolve_local_file(dir.path() / "chosen" / "b.webp", scope).has_value());
  **state.viewer_session->lock() = ViewerSession{(dir.path() / "pictures" / "a.png").string(), {}};
  EXPECT_TRUE(resolve_local_file(dir.path() / "pictures" / "a.png", scope).has_value());
}

}  // namespace
}  // namespace tovanel
