// The gallery's image search against a scripted service on loopback: the
// request it sends, the replies it reads, and the ones it refuses.
#include "gallery/openverse_search.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_image_search.hpp"

namespace tovanel {
namespace {

using testing::FakeImageSearch;

// Uses EXPECT_TRUE because ASSERT_TRUE expands to a bare return, which does not compile in a
// function that returns a value. The client is then moved out to the caller.
HttpClient gallery_client() {
  // The fake service runs on this machine.
  auto client = make_gallery_http_client(LocalAccess::EveryHop);
  EXPECT_TRUE(client) << client.error();
  return std::move(client).value();
}

std::string error_code(const CommandError& error) {
  return std::string(error.code());
}

TEST(OpenverseSearch, SendsTheSevenPairsInOrderWithTheGalleryAgent) {
  FakeImageSearch service;
  auto client = gallery_client();
  // The last argument is the page number and ends up as the final pair of the query. The page size
  // is fixed at 20 and cannot be chosen by the caller.
  ASSERT_TRUE(search_openverse_images(client, service.url(), "nature landscape mountain", 3));
  // A trailing "/" on the base address changes nothing.
  ASSERT_TRUE(search_openverse_images(client, service.url() + "/", "cats & dogs=friends", 10));

  const auto searches = service.searches();
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[0].method, "GET");
  EXPECT_EQ(searches[0].path, "/v1/images/");
  // The whole query is compared, so the order and the fixed filters are part of the contract.
  // Blanks become "+", as in form encoding. In the second search "&" and "=" become %26 and %3D;
  // left raw, they would start a new pair.
  EXPECT_EQ(searches[0].query,
            "q=nature+landscape+mountain&license=cc0&aspect_ratio=wide&size=large&mature=false"
            "&page_size=20&page=3");
  EXPECT_EQ(searches[0].header("User-Agent"), "Myrtel-Desktop");
  EXPECT_EQ(searches[0].body, "");
  // Reserved characters stay inside the query's own value.
  EXPECT_EQ(searches[1].query,
            "q=cats+%26+dogs%3Dfriends&license=cc0&aspect_ratio=wide&size=large&mature=false"
            "&page_size=20&page=10");

  // The searches in these tests go to loopback with local access allowed, so they say nothing
  // about the real base address. This checks it against the strictest rule without using the
  // network.
  EXPECT_TRUE(allowed_request_origin(kOpenverseApiBase, LocalAccess::Never));
}

TEST(OpenverseSearch, ReadsAPageOrInvalidatesItWhole) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::vector<OpenverseImage>> expected;  // none: invalid
  };
  // The picture with only its address set. A null or absent optional member must give exactly this
  // value.
  const OpenverseImage bare{.url = "https://img.example/a.jpg"};
  // One bad element invalidates the page; it is not dropped while the rest is kept. Without
  // "results" the page is empty, but a null there is an error. "url" is required, while "filetype"
  // may be null or absent. As with the manifest, a repeated member matters only if it is one the
  // reader uses: two "url" members fail, two "id" members do not.
  const std::vector<Case> cases{
      {"an empty object", "{}", std::vector<OpenverseImage>{}},
      {"an empty list", R"({"results": []})", std::vector<OpenverseImage>{}},
      {"other members", R"({"result_count":1,"page":{"x":[1,2]},"results":[]})",
       std::vector<OpenverseImage>{}},
      {"a null list", R"({"results": null})", std::nullopt},
      {"a list that is an object", R"({"results": {}})", std::nullopt},
      {"one element without url",
       R"({"results":[{"url":"https://img.example/a.jpg"},{"filetype":"jpg"}]})", std::nullopt},
      {"a null url", R"({"results":[{"url":null}]})", std::nullopt},
      {"an element that is no object", R"({"results":[{"url":"https://img.example/a.jpg"},7]})",
       std::nullopt},
      {"a creator of the wrong kind", R"({"results":[{"url":"u","creator":5}]})", std::nullopt},
      {"null filetype, no creator and extra members",
       R"({"results":[{"id":"9","url":"https://img.example/a.jpg","filetype":null,)"
       R"("tags":[{"name":"cat"}],"license":null}]})",
       std::vector<OpenverseImage>{bare}},
      {"every member",
       R"({"results":[{"foreign_landing_url":"https://page.example/1","creator":"Ana",)"
       R"("license":"CC0","filetype":"PNG","url":"https://img.example/b"}]})",
       std::vector<OpenverseImage>{{.url = "https://img.example/b",
                                    .filetype = "PNG",
                                    .license = "CC0",
                                    .creator = "Ana",
                                    .foreign_landing_url = "https://page.example/1"}}},
      {"a record member given twice",
       R"({"results":[{"url":"https://img.example/a.jpg","url":"https://img.example/b.jpg"}]})",
       std::nullopt},
      {"results given twice", R"({"results":[],"results":[]})", std::nullopt},
      {"an unread member given twice",
       R"({"meta":1,"meta":2,"results":[{"url":"https://img.example/a.jpg","id":1,"id":2}]})",
       std::vector<OpenverseImage>{bare}},
      {"an array instead of the object", "[]", std::nullopt},
      {"not JSON", "<html></html>", std::nullopt},
      {"a second value after the object", "{} {}", std::nullopt},
  };
  FakeImageSearch service;
  auto client = gallery_client();
  for (const auto& c : cases) {
    // The service keeps running and only its scripted reply changes, so one client reads all the
    // pages in turn.
    service.set_search({.body = c.body});
    const auto found = search_openverse_images(client, service.url(), "q", 1);
    if (c.expected) {
      ASSERT_TRUE(found) << c.name << ": " << found.error();
      EXPECT_EQ(*found, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(error_code(found.error()), "GALLERY_SEARCH_RESPONSE_INVALID") << c.name;
      // The text comes from the parser and differs from case to case, so it only has to be
      // present.
      EXPECT_FALSE(std::get<std::string>(found.error().params().at("error")).empty()) << c.name;
    }
  }
}

TEST(OpenverseSearch, ARefusalGivesItsStatusAndAFailedReadIsAnInvalidReply) {
  struct Case {
    const char* name;
    FakeImageSearch::Reply reply;
    std::string expected;  // the whole error text, or its code alone when params vary
  };
  // The status is judged before the body: the 500 with an oversized body is reported by its
  // status, not by its size. With 200 the body decides. The cut at 20 bytes falls just after the
  // quote that opens the address, so what arrives is incomplete JSON. The last case is one byte
  // over the limit and has a fixed message.
  const std::vector<Case> cases{
      {"too many requests",
       {.status = 429, .body = R"({"detail":"slow down"})"},
       R"({"code":"GALLERY_SEARCH_NOT_OK","params":{"status":429}})"},
      {"unavailable, as HTML", FakeImageSearch::html_error_page(503),
       R"({"code":"GALLERY_SEARCH_NOT_OK","params":{"status":503}})"},
      {"refused with a huge body",
       {.status = 500, .padded_to = kMaxSearchReplyBytes + 1},
       R"({"code":"GALLERY_SEARCH_NOT_OK","params":{"status":500}})"},
      {"an HTML page with 200", FakeImageSearch::html_error_page(200),
       "GALLERY_SEARCH_RESPONSE_INVALID"},
      {"a body cut off halfway",
       {.body = R"({"results":[{"url":"https://img.example/a.jpg"}]})", .cut_off_after = 20},
       "GALLERY_SEARCH_RESPONSE_INVALID"},
      {"a body over 8 MiB",
       {.body = R"({"results":[)", .padded_to = kMaxSearchReplyBytes + 1},
       R"({"code":"GALLERY_SEARCH_RESPONSE_INVALID","params":{"error":"the reply is larger than 8 MiB"}})"},
  };
  FakeImageSearch service;
  auto client = gallery_client();
  for (const auto& c : cases) {
    service.set_search(c.reply);
    const auto found = search_openverse_images(client, service.url(), "q", 1);
    ASSERT_FALSE(found) << c.name;
    // An expectation that starts with a brace is the complete error as JSON; anything else is only
    // the code, for failures whose message is not fixed here.
    if (c.expected.starts_with("{")) {
      EXPECT_EQ(text(found.error()), c.expected) << c.name;
    } else {
      EXPECT_EQ(error_code(found.error()), c.expected) << c.name << ": " << found.error();
    }
  }
}

TEST(OpenverseSearch, FollowsFiveRedirectsUnderTheAddressRule) {
  FakeImageSearch service;
  service.serve("/page", FakeImageSearch::results_for({"https://img.example/a.jpg"}));
  service.redirect_chain("/five", 4, "/page");  // with the search's own, five
  service.redirect_chain("/six", 5, "/page");
  auto client = gallery_client();

  // The search reply is itself the first redirect, so four more from the chain make five. The
  // target has no host and is resolved against the address that sent it.
  service.set_search({.status = 302, .headers = {{"Location", "/five"}}});
  const auto five = search_openverse_images(client, service.url(), "q", 1);
  ASSERT_TRUE(five) << five.error();
  ASSERT_EQ(five->size(), 1u);
  EXPECT_EQ((*five)[0].url, "https://img.example/a.jpg");
  // An ASSERT, because the next line reads the first recorded request.
  ASSERT_EQ(service.requests_to("/page").size(), 1u);
  // The agent header has to be sent again on every hop, not only with the first request.
  EXPECT_EQ(service.requests_to("/page")[0].header("User-Agent"), "Myrtel-Desktop");

  service.set_search({.status = 302, .headers = {{"Location", "/six"}}});
  const auto six = search_openverse_images(client, service.url(), "q", 1);
  ASSERT_FALSE(six);
  EXPECT_EQ(
      text(six.error()),
      R"({"code":"GALLERY_SEARCH_REQUEST_FAILED","params":{"error":"more than 5 redirects"}})");
  // Still the one request from the first half: the sixth redirect was refused before its target
  // was asked for.
  EXPECT_EQ(service.requests_to("/page").size(), 1u);

  // One target is plain HTTP to another host and two use other schemes. The loopback address in
  // the ftp one does not help it, although local access is allowed.
  for (const char* elsewhere :
       {"http://example.invalid/v1/images/", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
    service.set_search({.status = 301, .headers = {{"Location", elsewhere}}});
    const auto refused = search_openverse_images(client, service.url(), "q", 1);
    ASSERT_FALSE(refused) << elsewhere;
    EXPECT_EQ(error_code(refused.error()), "GALLERY_SEARCH_REQUEST_FAILED") << elsewhere;
    // The message matters here. Names under .invalid never resolve, so that target would fail even
    // if it were followed; this text shows that the address rule stopped it.
    EXPECT_NE(text(refused.error()).find("redirect refused"), std::string::npos) << refused.error();
  }
}

TEST(OpenverseSearch, NoReplyIsAFailedRequest) {
  auto client = gallery_client();
  // Three ways to get no reply at all: a loopback port where normally nothing listens, a plain
  // HTTP address on another host, and a scheme that is not HTTP. They share one code, separate
  // from those for a bad status and an unreadable body, so a caller can tell an unreachable
  // service from one that answered badly.
  for (const char* base : {"http://127.0.0.1:1", "http://example.invalid", "file:///tmp"}) {
    const auto found = search_openverse_images(client, base, "q", 1);
    ASSERT_FALSE(found) << base;
    EXPECT_EQ(error_code(found.error()), "GALLERY_SEARCH_REQUEST_FAILED") << base;
  }
}

}  // namespace
}  // namespace tovanel
