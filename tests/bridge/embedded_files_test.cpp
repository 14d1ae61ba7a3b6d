/*
 * Compares the embedded UI table with the build output on disk, then checks how request strings
 * turn into lookups. A request is reduced to a key, serve_embedded finds that key in the table and
 * returns the decoded body with its MIME type, and failures come back as a ServeError. The first
 * test needs TOVANEL_UI_DIST_DIR to hold the same build that was embedded.
 */
#include "bridge/embedded_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

// Every file the build produced is in the table and comes back byte-identical.
TEST(EmbeddedFiles, ServesEveryBuiltFileUnchanged) {
  namespace fs = std::filesystem;
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(TOVANEL_UI_DIST_DIR)) {
    if (!entry.is_regular_file()) continue;
    const std::string key = "/" + fs::relative(entry.path(), TOVANEL_UI_DIST_DIR).generic_string();
    built.insert(key);
    const auto served = serve_embedded(embedded_ui_files(), key);
    ASSERT_TRUE(served) << key;
    EXPECT_EQ(served->body, testing::read_file(entry.path())) << key;
    EXPECT_EQ(served->mime_type, mime_type_for(key));
  }
  // The loop found each built file in the table, so equal counts mean the table holds no extra
  // entry.
  EXPECT_EQ(built.size(), embedded_ui_files().size());
  EXPECT_TRUE(built.contains("/index.html"));
  EXPECT_TRUE(built.contains("/myrtel.png"));
}

TEST(EmbeddedFiles, TypesAndRequestForms) {
  const struct {
    const char* request;
    const char* key;
  } keys[] = {
      {"/index.html?screensaver=2", "/index.html"},
      {"index.html?viewer=1&lang=en", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/a.js#x", "/assets/a.js"},
  };
  // The query and fragment are dropped and a missing leading slash is added, so
  // "index.html?viewer=1&lang=en" becomes "/index.html".
  for (const auto& c : keys) EXPECT_EQ(app_request_key(c.request), c.key) << c.request;

  const struct {
    const char* path;
    const char* type;
  } types[] = {
      {"/index.html", "text/html"},        {"/assets/index-x.js", "text/javascript"},
      {"/assets/index-x.css", "text/css"}, {"/myrtel.png", "image/png"},
      {"/x.svg", "image/svg+xml"},         {"/x.bin", "application/octet-stream"},
  };
  for (const auto& c : types) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;

  const auto index = serve_embedded(embedded_ui_files(), "/index.html?screensaver=2");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime_type, "text/html");
  EXPECT_NE(index->body.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(serve_embedded(embedded_ui_files(), "/missing.js").error(), ServeError::NotFound);
  // Dot segments are not resolved to the index page, although "/index.html" itself is in the
  // table.
  EXPECT_EQ(serve_embedded(embedded_ui_files(), "/assets/../index.html").error(),
            ServeError::NotFound);
}

TEST(EmbeddedFiles, CorruptStreamIsAnError) {
  // The key exists but its bytes do not decode, hence Corrupt and not NotFound.
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0x01, 0x02};
  const EmbeddedFile files[] = {{"/index.html", garbage}};
  EXPECT_EQ(serve_embedded(files, "/index.html").error(), ServeError::Corrupt);
  EXPECT_FALSE(brotli_decode({}).has_value());
}

}  // namespace
}  // namespace tovanel
