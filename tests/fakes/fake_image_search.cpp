/*
 * Scripts search replies and redirect chains on one loopback server. The constructor gives the
 * search path a standing empty result, so a test that sets nothing still gets a valid answer, and
 * the static builders make replies for either kind of path.
 */
#include "fakes/fake_image_search.hpp"

#include <nlohmann/json.hpp>

namespace tovanel::testing {

FakeImageSearch::FakeImageSearch() {
  server_.set_json(std::string(kSearchPath), 200, R"({"result_count":0,"results":[]})");
}

void FakeImageSearch::set_search(Reply reply) {
  server_.set_reply(std::string(kSearchPath), std::move(reply));
}

void FakeImageSearch::queue_search(Reply reply) {
  server_.queue_reply(std::string(kSearchPath), std::move(reply));
}

std::vector<FakeImageSearch::Request> FakeImageSearch::searches() const {
  return server_.requests_to(kSearchPath);
}

// With `from` "/a" and a count of 3, "/a" leads to "/a-1", that to "/a-2" and that to `to`. A
// count of 0 sets no reply, so `from` keeps what it had.
void FakeImageSearch::redirect_chain(const std::string& from, int count, const std::string& to) {
  for (int i = 0; i < count; ++i) {
    const std::string here = i == 0 ? from : from + "-" + std::to_string(i);
    const std::string next = i + 1 == count ? to : from + "-" + std::to_string(i + 1);
    server_.set_reply(here, Reply{.status = 302, .headers = {{"Location", next}}});
  }
}

FakeImageSearch::Reply FakeImageSearch::html_error_page(int status) {
  return Reply{.status = status,
               .body =
                   "<!DOCTYPE html><html><head><title>Service unavailable</title></head>"
                   "<body><h1>Something went wrong</h1></body></html>",
               .content_type = "text/html; charset=utf-8"};
}

FakeImageSearch::Reply FakeImageSearch::results_for(const std::vector<std::string>& urls) {
  nlohmann::json results = nlohmann::json::array();
  for (const auto& url : urls) results.push_back({{"url", url}});
  return Reply{.body = nlohmann::json{{"results", results}}.dump()};
}

}  // namespace tovanel::testing
