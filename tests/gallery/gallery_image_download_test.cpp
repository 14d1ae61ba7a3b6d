// One gallery picture saved from a scripted server: only a whole body that
// begins as a picture takes the final name, under the address rule and the
// stored-picture size limit.
#include "gallery/gallery_image_download.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/log_file.hpp"
#include "fakes/connection_counter.hpp"
#include "fakes/fake_image_search.hpp"
#include "fakes/scripted_gallery_random.hpp"
#include "gallery/gallery_download.hpp"
#include "storage/object_store/object_store.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using testing::FakeImageSearch;

// Each sample is a real file signature followed by readable filler. That is enough for a check of
// the first bytes, but none of them would decode as a picture. The explicit length counts the
// signature's bytes, here 4.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "png body";
// The length cannot be left out here: the size field holds zero bytes, and a plain C string would
// end at the first of them. The 16 bytes are RIFF, a four-byte size, WEBP and the four-byte chunk
// name with its blank.
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "webp body";

TEST(GalleryImageDownload, TheFiletypeGivesTheExtension) {
  // Case is folded, but a known type keeps its own spelling: "JPEG" gives "jpeg", not "jpg".
  // Everything else falls back to "jpg", including a missing or empty type. The match is exact
  // otherwise, so "jpeg " with its blank also falls back.
  const struct {
    std::optional<std::string> filetype;
    const char* extension;
  } cases[] = {{"JPEG", "jpeg"}, {"jpg", "jpg"},        {"PNG", "png"},
               {"WebP", "webp"}, {"gif", "jpg"},        {"svg", "jpg"},
               {"", "jpg"},      {std::nullopt, "jpg"}, {"jpeg ", "jpg"}};
  for (const auto& c : cases) {
    EXPECT_EQ(gallery_image_extension({.url = "u", .filetype = c.filetype}), c.extension)
        << c.filetype.value_or("(none)");
  }
}

TEST(GalleryImageDownload, OnlyAWholePictureTakesTheFinalName) {
  struct Case {
    const char* name;
    FakeImageSearch::Reply reply;
    std::optional<std::string> saved;  // none: a failed attempt
    std::string failure{};             // the error text's start, or the whole of it
  };
  // Each failing body isolates one check. The RIFF case agrees with kWebp in its first 8 bytes, so
  // only the name after the size can refuse it. The cut-off body starts as a valid JPEG and stops
  // at 100,000 of its 200,013 bytes, so only the missing rest gives it away. The oversized one
  // also starts correctly and passes the limit by a single byte.
  const std::vector<Case> cases{
      {"a JPEG", {.body = kJpeg, .content_type = "image/jpeg"}, kJpeg},
      {"a PNG", {.body = kPng, .content_type = "image/png"}, kPng},
      {"a WebP", {.body = kWebp, .content_type = "image/webp"}, kWebp},
      {"an HTML page", FakeImageSearch::html_error_page(200), std::nullopt,
       "the reply is not a JPEG, PNG or WebP image"},
      {"an empty body",
       {.body = "", .content_type = "image/jpeg"},
       std::nullopt,
       "the reply is not a JPEG, PNG or WebP image"},
      {"RIFF that is no WebP",
       {.body = std::string("RIFF\x10\0\0\0WAVE", 12)},
       std::nullopt,
       "the reply is not a JPEG, PNG or WebP image"},
      {"a body cut off halfway",
       {.body = kJpeg + std::string(200'000, 'x'), .cut_off_after = 100'000},
       std::nullopt},
      {"a body over the originals' limit",
       {.body = kJpeg, .content_type = "image/jpeg", .padded_to = kMaxObjectBytes + 1},
       std::nullopt,
       "the reply is larger than 64 MiB"},
  };
  FakeImageSearch server;
  // The scripted server answers on loopback over plain HTTP, which the default rule refuses, so
  // the client has to be built with local access allowed.
  auto client = make_gallery_http_client(LocalAccess::EveryHop).value();
  for (const auto& c : cases) {
    // A new folder for each case keeps one case's files from satisfying or upsetting the next
    // one's checks.
    testing::TempDir dir;
    // What an earlier run saved stays until a whole picture replaces it.
    testing::write_file(dir.path() / "nature_001.jpg", "earlier");
    server.serve("/image", c.reply);
    const auto url = server.url_of("/image");
    const auto saved = download_gallery_image(client, url, dir.path(), "nature_001.jpg");
    // Checked before the cases split, so it holds for success and failure alike: no partial or
    // temporary file may remain beside the final name.
    EXPECT_EQ(testing::file_names_in(dir.path()), std::vector<std::string>{"nature_001.jpg"})
        << c.name;
    if (c.saved) {
      ASSERT_TRUE(saved) << c.name << ": " << command_error_to_json(saved.error());
      EXPECT_EQ(*saved, dir.path() / "nature_001.jpg");
      EXPECT_EQ(testing::read_file(*saved), *c.saved) << c.name;
      continue;
    }
    // This has to be an ASSERT, because error() may only be read when there is no value. It ends
    // the whole test, so later cases do not run after such a failure.
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(testing::read_file(dir.path() / "nature_001.jpg"), "earlier") << c.name;
    EXPECT_EQ(saved.error().code(), "GALLERY_IMAGE_DOWNLOAD_FAILED") << c.name;
    const auto& params = saved.error().params();
    EXPECT_EQ(params.at("url"), CommandError::ParamValue(url)) << c.name;
    // std::get throws if the parameter is not a string, so this line also fixes the parameter's
    // type.
    const auto& error = std::get<std::string>(params.at("error"));
    EXPECT_FALSE(error.empty()) << c.name;
    // The cut-off body names no expected text, so for it only the non-empty check above applies.
    if (!c.failure.empty()) {
      EXPECT_EQ(error, c.failure) << c.name;
    }
  }
}

TEST(GalleryImageDownload, RefusalsAndAddressesOutsideTheRuleAreFailedAttempts) {
  FakeImageSearch server;
  server.serve("/gone", {.status = 404, .body = "missing", .content_type = "text/plain"});
  server.serve("/picture", {.body = kJpeg, .content_type = "image/jpeg"});
  // The two chains sit on either side of the limit: five redirects still reach the picture, and
  // the sixth must not be followed.
  server.redirect_chain("/five", 5, "/picture");
  server.redirect_chain("/six", 6, "/picture");
  // The first address of this one and the next is acceptable and only the redirect target is not,
  // so they show that the rule is applied to each hop.
  server.serve("/to-file", {.status = 302, .headers = {{"Location", "file:///etc/passwd"}}});
  server.serve("/to-remote-http",
               {.status = 302, .headers = {{"Location", "http://example.invalid/a.jpg"}}});
  auto client = make_gallery_http_client(LocalAccess::EveryHop).value();
  testing::TempDir dir;

  const auto gone = download_gallery_image(client, server.url_of("/gone"), dir.path(), "a.jpg");
  ASSERT_FALSE(gone);
  // A refusal by status carries "status" where the other failures carry "error". Comparing the
  // whole text also shows that no further parameter is added.
  EXPECT_EQ(command_error_to_json(gone.error()),
            R"({"code":"GALLERY_IMAGE_DOWNLOAD_FAILED","params":{"status":404,"url":")" +
                server.url_of("/gone") + R"("}})");

  ASSERT_TRUE(download_gallery_image(client, server.url_of("/five"), dir.path(), "b.jpg"));
  for (const std::string& url :
       {server.url_of("/six"), server.url_of("/to-file"), server.url_of("/to-remote-http"),
        std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/a.jpg"),
        std::string("http://example.invalid/a.jpg")}) {
    const auto refused = download_gallery_image(client, url, dir.path(), "c.jpg");
    ASSERT_FALSE(refused) << url;
    EXPECT_EQ(refused.error().code(), "GALLERY_IMAGE_DOWNLOAD_FAILED") << url;
    // The error names the address that was asked for, even when a later hop was the one refused.
    EXPECT_EQ(refused.error().params().at("url"), CommandError::ParamValue(url));
    EXPECT_TRUE(refused.error().params().contains("error")) << url;
  }
  // Only the download through "/five" leaves a file; the 404 and the refused addresses leave
  // neither a.jpg nor c.jpg.
  EXPECT_EQ(testing::file_names_in(dir.path()), std::vector<std::string>{"b.jpg"});
  // Only the loopback hops were requested: nothing was fetched elsewhere.
  EXPECT_EQ(server.requests_to("/picture").size(), 1u);
}

TEST(GalleryImageDownload, AnAddressFromTheSearchNeverReachesThisMachineOverPlainHttp) {
  FakeImageSearch server;
  server.serve("/picture", {.body = kJpeg, .content_type = "image/jpeg"});
  std::ostringstream log;
  testing::ScriptedGalleryRandom random;
  // The command's rule, as it is unless a test sets another.
  const GalleryDownloadServices command{
      .api_base = "", .sleep = [](auto) {}, .random = random, .log = log};
  auto client = make_gallery_http_client(command.local_access).value();
  testing::TempDir dir;
  std::string by_name = server.url_of("/picture");
  by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
  for (const std::string& url : {server.url_of("/picture"), by_name}) {
    const auto refused = download_gallery_image(client, url, dir.path(), "a.jpg");
    ASSERT_FALSE(refused) << url;
    EXPECT_EQ(refused.error().code(), "GALLERY_IMAGE_DOWNLOAD_FAILED") << url;
  }
  // The server is running and would have answered, so an empty request list shows that the refusal
  // came before anything was sent.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(testing::file_names_in(dir.path()).empty());
}

TEST(GalleryImageDownload, AnAddressFromTheSearchNeverReachesThisMachineOverHttps) {
  testing::ConnectionCounter local;
  std::ostringstream log;
  testing::ScriptedGalleryRandom random;
  const GalleryDownloadServices command{
      .api_base = "", .sleep = [](auto) {}, .random = random, .log = log};
  auto client = make_gallery_http_client(command.local_access).value();
  testing::TempDir dir;
  const std::string port = std::to_string(local.port());
  for (const std::string host : {"127.0.0.1", "[::1]", "0x7f.1", "a.localhost", "0.0.0.0"}) {
    const std::string url = "https://" + host + ":" + port + "/picture.jpg";
    const auto refused = download_gallery_image(client, url, dir.path(), "a.jpg");
    ASSERT_FALSE(refused) << url;
    EXPECT_EQ(refused.error().code(), "GALLERY_IMAGE_DOWNLOAD_FAILED") << url;
  }
  // The error code alone would prove little, since a TLS handshake with a plain listener fails
  // too. Counting connections shows that none was even opened.
  EXPECT_EQ(local.count(), 0);
  EXPECT_TRUE(testing::file_names_in(dir.path()).empty());
}

TEST(GalleryImageDownload, AFolderThatCannotTakeTheFileIsASaveFailure) {
  FakeImageSearch server;
  server.serve("/picture", {.body = kJpeg, .content_type = "image/jpeg"});
  auto client = make_gallery_http_client(LocalAccess::EveryHop).value();
  testing::TempDir dir;
  // The picture itself is good, so only the absent folder can fail. That has a code of its own,
  // which lets a caller tell a disk problem from a bad address.
  const auto saved =
      download_gallery_image(client, server.url_of("/picture"), dir.path() / "missing", "a.jpg");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code(), "GALLERY_IMAGE_SAVE_FAILED");
  EXPECT_TRUE(saved.error().params().contains("error"));
  // The download does not create the folder, so it has to exist before the call.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(GalleryImageDownload, LogLinesEscapeTextFromOutside) {
  std::ostringstream out;
  // A raw line break in outside text would let one message look like several log lines. Control
  // characters are written as visible escapes, and the only real line break is the one that ends
  // the entry.
  write_gallery_log(out, "download failed: a.jpg ({\"error\":\"x\ny\r\t\x01\"})");
  EXPECT_EQ(out.str(), "[gallery] download failed: a.jpg ({\"error\":\"x\\ny\\r\\t\\x01\"})\n");
  EXPECT_EQ(escape_log_text("a\nb\x7f"), "a\\nb\\x7f");
}

}  // namespace
}  // namespace tovanel
