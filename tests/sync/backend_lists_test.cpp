// The group and photo lists against the fake backend, and the object keys
// derived from storage addresses.
#include "sync/backend_lists.hpp"

#include <gtest/gtest.h>

#include "fakes/app_with_backend.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppWithBackend;

// Each test gets a fresh fake backend and app: it sets the replies, fetches through the shared
// client, then checks the result, the requests sent or the log.
struct ListsFixture : ::testing::Test {
  AppWithBackend data;
  HttpClient client = HttpClient::create({.total_timeout = 30s}).value();

  // Leaves only the group and cursor to the test; the token is fixed, which the Authorization
  // check relies on.
  BackendFetchResult<std::vector<PhotoItem>> photos(std::string_view group_id,
                                                    std::optional<std::string> cursor = {}) {
    return fetch_group_photos(data.dirs(), data.app.clock, data.app.env, group_id, cursor, client,
                              "tok");
  }
  std::string sync_log() { return testing::read_file(data.dirs().logs / "photo_sync.log"); }
};

// The host and the first path segment, the bucket, are dropped and the rest is the key.
TEST(ObjectKeys, ComeFromThePathAfterTheBucket) {
  struct Case {
    const char* address;
    std::optional<std::string> key;
  };
  // Outer blanks and empty segments are skipped, so //b//x/y.jpg gives x/y.jpg, while %20 stays
  // encoded. A single segment leaves nothing after the bucket, and text without a host has no key
  // either.
  const std::vector<Case> cases{
      {"https://h.example/photos-bucket/groups/g1/thumbs/p9.jpg", "groups/g1/thumbs/p9.jpg"},
      {"https://h.example//b//x/y.jpg", "x/y.jpg"},
      {"  https://h.example/b/x%20y.jpg ", "x%20y.jpg"},
      {"https://h.example/p9.jpg", std::nullopt},
      {"thumbs/a.jpg", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(object_key_from_url(c.address), c.key) << c.address;
}

TEST_F(ListsFixture, PhotosAskForOneGroupWithAFormEncodedQuery) {
  data.backend.set_json("/api/desktop/photos", 200, "[]");
  ASSERT_TRUE(photos("a b&c"));
  // A blank cursor counts as none, so updatedAfter is left out; the next one is trimmed before it
  // is encoded.
  ASSERT_TRUE(photos("g1", "  "));
  ASSERT_TRUE(photos("g1", " 2024-01-01 10:00:00 "));
  const auto sent = data.backend.requests_to("/api/desktop/photos");
  ASSERT_EQ(sent.size(), 3u);
  // The & in the id must become %26, or it would end groupId and start another parameter.
  EXPECT_EQ(sent[0].query, "groupId=a+b%26c&limit=1000&assetKind=thumbnail");
  EXPECT_EQ(sent[1].query, "groupId=g1&limit=1000&assetKind=thumbnail");
  EXPECT_EQ(sent[2].query,
            "groupId=g1&limit=1000&assetKind=thumbnail&updatedAfter=2024-01-01+10%3A00%3A00");
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");
}

TEST_F(ListsFixture, ItemsWithoutAPhotoIdAreSkippedAndLogged) {
  // One good photo followed by three bad elements: a numeric id, a bare string and a blank
  // photo_id. The list is found under items although an empty data is there too.
  data.backend.set_json(
      "/api/desktop/photos", 200,
      R"({"data":[],"items":[{"id":"p1","thumbnailPath":"https://h.example//b//x/y.jpg",)"
      R"("originalPath":"thumbs/a.jpg","photoPath":"thumbs/a.jpg","likedByCount":"3",)"
      R"("likedCount":7,"uploaderId":"","userId":"u"},)"
      R"({"id":5},"bare",{"photo_id":"  "}]})");
  const auto result = photos("g7");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 1u);
  const PhotoItem& p1 = result->front();
  EXPECT_EQ(p1.photo_id, "p1");
  EXPECT_EQ(p1.group_id, "g7");
  // The empty uploaderId gives "unknown"; the userId "u" beside it isn't used.
  EXPECT_EQ(p1.uploader_id, "unknown");
  EXPECT_EQ(p1.uploader_name, "unknown");
  EXPECT_EQ(p1.thumbnail_object_key, "x/y.jpg");
  // A path without a scheme is kept as the address but yields no object key.
  EXPECT_EQ(p1.original_remote_url, "thumbs/a.jpg");
  EXPECT_EQ(p1.original_object_key, std::nullopt);
  // likedByCount holds the text "3", which isn't taken as a number, so likedCount's 7 is used.
  EXPECT_EQ(p1.liked_count, 7u);
  EXPECT_EQ(p1.download_state, "none");

  // The index is the element's place in the reply, so the bad ones are 1 to 3 after the good photo
  // at 0. The log gives the member names of a bad element, not their values.
  const std::string log = sync_log();
  EXPECT_NE(log.find("] group_id=g7 photo_parse_failed index=1 keys=id\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("] group_id=g7 photo_parse_failed index=2 keys=non_object\n"),
            std::string::npos);
  EXPECT_NE(log.find("] group_id=g7 photo_parse_failed index=3 keys=photo_id\n"),
            std::string::npos);
  // Exactly three lines: the good photo logs nothing.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(ListsFixture, PhotoRepliesOfEveryShape) {
  using Kind = BackendFetchError::Kind;
  struct Case {
    int status;
    std::string body;
    std::optional<std::size_t> photos;  // none: fails
    std::string error;                  // the Failed text; empty for Unauthorized
  };
  // A reply without a known list is an empty list, not an error. With both lists present photos
  // wins, giving 2 and not 1, but a photos that is null fails instead of falling back to data. The
  // status outranks the body: 401 and 503 fail although their bodies hold valid lists.
  const std::vector<Case> cases{
      {200, "{}", 0u, ""},
      {200, R"("text")", 0u, ""},
      {200, R"({"other":[{"id":"p"}]})", 0u, ""},
      {200, R"({"data":[{"id":"d"}],"photos":[{"id":"p"},{"id":"q"}]})", 2u, ""},
      {200, R"({"photos":null,"data":[{"id":"d"}]})", std::nullopt,
       R"({"code":"SYNC_PHOTOS_NOT_AN_ARRAY"})"},
      {401, R"({"photos":[]})", std::nullopt, ""},
      {503, "[]", std::nullopt,
       R"({"code":"SYNC_PHOTOS_RESPONSE_NOT_SUCCESS","params":{"status":503}})"},
  };
  for (const auto& c : cases) {
    data.backend.set_json("/api/desktop/photos", c.status, c.body);
    const auto result = photos("g1");
    if (c.photos) {
      ASSERT_TRUE(result) << c.body;
      EXPECT_EQ(result->size(), *c.photos) << c.body;
      continue;
    }
    ASSERT_FALSE(result) << c.body;
    // An empty error text doubles as the mark for Unauthorized, so a case expecting Failed must
    // give its text.
    EXPECT_EQ(result.error().kind, c.error.empty() ? Kind::Unauthorized : Kind::Failed) << c.body;
    EXPECT_EQ(text(result.error().error), c.error) << c.body;
  }

  // 204 is a success status, so this passes the status check and fails only when the empty body is
  // parsed.
  data.backend.set_reply("/api/desktop/photos", {.status = 204, .body = "", .content_type = ""});
  const auto empty = photos("g1");
  ASSERT_FALSE(empty);
  EXPECT_EQ(testing::error_code(empty.error().error), "SYNC_PHOTOS_RESPONSE_PARSE_FAILED");
  // A number past a double's range is the JSON reader's out-of-range error.
  data.backend.set_json("/api/desktop/photos", 200, R"({"photos":[{"id":"p","size":1e999}]})");
  const auto overflowing = photos("g1");
  ASSERT_FALSE(overflowing);
  EXPECT_EQ(testing::error_code(overflowing.error().error), "SYNC_PHOTOS_RESPONSE_PARSE_FAILED");

  // Kept last, because the changed address stays in this test's environment and later fetches
  // would fail on it.
  data.app.env.set("MYRTEL_BACKEND_URL", "no scheme");
  EXPECT_EQ(testing::error_code(photos("g1").error().error), "SYNC_PHOTOS_URL_BUILD_FAILED");
}

TEST_F(ListsFixture, GroupsAreReadUnderTheirAliases) {
  // Seven elements, of which four survive: the numeric id, the blank groupId and the bare string
  // are dropped. The blank groupId isn't rescued by the id "x" next to it.
  data.backend.set_json(
      "/api/desktop/groups", 200,
      json{{"groups", json::array({{{"groupId", "g1"},
                                    {"coverPath", "covers/g1.png"},
                                    {"memberCount", "3"},
                                    {"member_count", 4},
                                    {"isOwner", "yes"},
                                    {"is_owner", true}},
                                   {{"id", 5}},
                                   {{"groupId", " "}, {"id", "x"}},
                                   "bare",
                                   {{"group_id", "g2"},
                                    {"name", "Trip"},
                                    {"coverUrl", "  https://h.example/bucket/covers/g1.png "},
                                    {"photoCount", 4294967296},
                                    {"photo_count", 2}},
                                   {{"id", "g3"}, {"coverUrl", "HTTPS://h.example/one.png"}},
                                   {{"id", "g4"},
                                    {"coverUrl", "https://h.example/one.png"},
                                    {"coverObjectKey", " "},
                                    {"groupCoverObjectKey", "given"}}})}}
          .dump());
  const auto groups = fetch_desktop_groups(client, data.app.env, "tok");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 4u);
  const auto& g1 = (*groups)[0];
  EXPECT_EQ(g1.group_id, "g1");
  // Without a name the id stands in, and the emoji and type fall back to fixed words.
  EXPECT_EQ(g1.group_name, "g1");
  EXPECT_EQ(g1.emoji, "home");
  EXPECT_EQ(g1.group_type, "remote");
  EXPECT_EQ(g1.cover_url, "covers/g1.png");
  // A cover path without a scheme serves as the key unchanged, unlike a photo's path, which gives
  // none.
  EXPECT_EQ(g1.cover_object_key, "covers/g1.png");
  // The texts "3" and "yes" are of the wrong type, so the second spellings, 4 and true, are used.
  EXPECT_EQ(g1.member_count, 4u);
  EXPECT_TRUE(g1.is_owner);
  const auto& g2 = (*groups)[1];
  EXPECT_EQ(g2.group_name, "Trip");
  EXPECT_EQ(g2.cover_url, "https://h.example/bucket/covers/g1.png");
  EXPECT_EQ(g2.cover_object_key, "covers/g1.png");
  // 4294967296 is one more than 32 bits hold; the count becomes 0 and the 2 under photo_count
  // isn't used.
  EXPECT_EQ(g2.photo_count, 0u);
  const auto& g3 = (*groups)[2];
  EXPECT_EQ(g3.cover_url, "HTTPS://h.example/one.png");
  // With the scheme in capitals the whole address becomes the key; the same address in lower case,
  // in g4, gives none.
  EXPECT_EQ(g3.cover_object_key, "HTTPS://h.example/one.png");
  const auto& g4 = (*groups)[3];
  EXPECT_EQ(g4.cover_object_key, std::nullopt) << "a blank key ends the search; one segment";
  EXPECT_EQ(data.backend.requests_to("/api/desktop/groups").at(0).header("Authorization"),
            "Bearer tok");
}

TEST_F(ListsFixture, GroupRepliesOfEveryShape) {
  using Kind = BackendFetchError::Kind;
  struct Case {
    int status;
    std::string body;
    std::optional<std::size_t> groups;
    std::string error;
  };
  // Valid JSON without a list gives no groups, whereas a null groups is a format error and doesn't
  // fall back to data. Text that isn't JSON has a code of its own, and 403 is a failed load with
  // its status, not Unauthorized like 401.
  const std::vector<Case> cases{
      {200, "[]", 0u, ""},
      {200, "{}", 0u, ""},
      {200, "7", 0u, ""},
      {200, R"({"data":[{"id":"g"}]})", 1u, ""},
      {200, R"({"groups":null,"data":[{"id":"g"}]})", std::nullopt,
       R"({"code":"AUTH_GROUPS_RESPONSE_FORMAT_INVALID"})"},
      {200, "<html>", std::nullopt, R"({"code":"AUTH_GROUPS_RESPONSE_INVALID"})"},
      {401, "[]", std::nullopt, ""},
      {403, "[]", std::nullopt, R"({"code":"AUTH_GROUPS_LOAD_FAILED","params":{"status":403}})"},
  };
  for (const auto& c : cases) {
    // Each case replaces the reply set for this path by the one before.
    data.backend.set_json("/api/desktop/groups", c.status, c.body);
    const auto result = fetch_desktop_groups(client, data.app.env, "tok");
    if (c.groups) {
      ASSERT_TRUE(result) << c.body;
      EXPECT_EQ(result->size(), *c.groups) << c.body;
      continue;
    }
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(result.error().kind, c.error.empty() ? Kind::Unauthorized : Kind::Failed) << c.body;
    EXPECT_EQ(text(result.error().error), c.error) << c.body;
  }
}

TEST_F(ListsFixture, ListsWithoutAReplyGiveTheServicesErrorAndKeepTheCauseForTheLog) {
  using namespace std::chrono_literals;
  // Held paths don't answer, so the last case can end only by the impatient client's 300 ms limit;
  // the other two cases use addresses that aren't the fake's.
  data.backend.hold("/api/desktop/groups");
  data.backend.hold("/api/desktop/photos");
  auto impatient = HttpClient::create({.total_timeout = 300ms}).value();
  struct Case {
    const char* name;
    std::optional<std::string> backend;  // else the fake, which holds every list
    HttpClient* client;
    const char* error;
  };
  const std::vector<Case> cases{
      {"a refused address", "http://example.invalid", &client, R"({"code":"SERVICE_UNREACHABLE"})"},
      {"nothing listening", "http://127.0.0.1:1", &client, R"({"code":"SERVICE_UNREACHABLE"})"},
      {"no answer in time", std::nullopt, &impatient, R"({"code":"SERVICE_NO_ANSWER"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The address is read from the environment at each fetch, so one app serves all three cases.
    data.app.env.set("MYRTEL_BACKEND_URL", c.backend.value_or(data.backend.url()));
    const auto groups = fetch_desktop_groups(*c.client, data.app.env, "tok");
    const auto photos = fetch_group_photos(data.dirs(), data.app.clock, data.app.env, "g1",
                                           std::nullopt, *c.client, "tok");
    ASSERT_FALSE(groups);
    ASSERT_FALSE(photos);
    // Both lists must report the same failure alike: a fixed code as the error text, and a cause
    // whose wording isn't checked, only that it is there and ends the log text.
    for (const auto* result : {&groups.error(), &photos.error()}) {
      EXPECT_EQ(result->kind, BackendFetchError::Kind::Unreachable);
      EXPECT_EQ(text(result->error), c.error);
      EXPECT_FALSE(result->cause.empty());
      EXPECT_EQ(result->log_text(), std::string("error=") + c.error + " cause=" + result->cause);
    }
  }
  data.backend.release("/api/desktop/groups");
  data.backend.release("/api/desktop/photos");
}

}  // namespace
}  // namespace tovanel
