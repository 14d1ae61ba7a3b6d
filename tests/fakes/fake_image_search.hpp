#pragma once
// The image-search service as the tests script it, on the fake backend's
// loopback server: GET /v1/images/ answers with the queued replies, then the
// standing one (an empty result list unless set), and every search is kept.
// Any other path serves what the test put there: picture bytes, redirects,
// bodies that stop halfway or run past a size limit, an HTML page.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_backend.hpp"

namespace tovanel::testing {

class FakeImageSearch {
 public:
  using Reply = FakeBackend::Reply;
  using Request = FakeBackend::Request;

  static constexpr std::string_view kSearchPath = "/v1/images/";

  FakeImageSearch();

  // "http://127.0.0.1:<port>", the API base address to hand the client.
  std::string url() const { return server_.url(); }
  // The address of `path` on this server.
  std::string url_of(std::string_view path) const { return url() + std::string(path); }

  void set_search(Reply reply);
  void queue_search(Reply reply);
  // Search requests in arrival order; `query` is the raw query string.
  std::vector<Request> searches() const;

  void serve(std::string path, Reply reply) {
    server_.set_reply(std::move(path), std::move(reply));
  }
  // `count` redirects from `from` through `from`-1, `from`-2, ... to `to`.
  void redirect_chain(const std::string& from, int count, const std::string& to);
  std::vector<Request> requests_to(std::string_view path) const {
    return server_.requests_to(path);
  }
  std::vector<Request> requests() const { return server_.requests(); }

  // A reply of `status` (200 unless given) whose body is an HTML error page.
  static Reply html_error_page(int status = 200);
  // A search reply naming each address as one result with only `url` set.
  static Reply results_for(const std::vector<std::string>& urls);

 private:
  FakeBackend server_;
};

}  // namespace tovanel::testing
