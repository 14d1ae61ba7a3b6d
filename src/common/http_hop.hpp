#pragma once
// One request as the HTTP clients send it: its course over hops (where it goes
// next, with what, until when) and each hop set up on a libcurl handle and
// read back once libcurl has ended it. Every check of the address policy is
// made here, so that the blocking client and the side-by-side transfers go out
// under the same rules.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/http_address_policy.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"

namespace tovanel {

// libcurl's process-wide set-up, done once before the first handle; false when
// it failed.
bool curl_ready();

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyFree>;

// Where a hop's body goes: kept in `body`, or handed to `stream` when the
// status is a success.
struct BodySink {
  CURL* curl = nullptr;
  const BodyStream* stream = nullptr;
  std::size_t limit = kMaxReplyBytes;
  std::string body;
  std::uint64_t streamed = 0;
  std::optional<bool> streaming;  // decided at the first byte, by the status
  bool too_large = false;
  bool aborted = false;

  void start_stream();
};

struct Hop {
  HttpResponse response;
  std::optional<std::string> location;  // absolute, resolved against the hop's address
};

// One request over its hops: where it goes next, with what, and until when.
struct RequestCourse {
  std::chrono::steady_clock::time_point deadline;
  UrlOrigin origin;
  UrlOrigin requested;                  // the first hop's, which plain http redirects stay within
  bool may_reach_this_machine = false;  // the current hop
  std::string current;
  bool post = false;
  std::string_view body;
  std::optional<std::string_view> bearer;
  int redirects = 0;
};

// A hop's request headers, which libcurl reads until the hop is over.
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// What one hop's libcurl options point at: it stays put until the hop is over.
struct HopState {
  HeaderList headers;
  char error_text[CURL_ERROR_SIZE] = {};
  BodySink sink;
  const UrlOrigin* origin = nullptr;
  // A socket to this machine was refused: the name resolved to it.
  bool refused_this_machine = false;
};

// The course of a request to `url`, or why it may not start.
Result<RequestCourse, HttpFailure> begin_course(const HttpClientOptions& options,
                                                std::string_view url, bool post,
                                                std::string_view body,
                                                std::optional<std::string_view> bearer);

// The time the next hop may take.
Result<std::chrono::milliseconds, HttpFailure> time_left(const RequestCourse& course);

// Sets `curl` up for the course's next hop: every request of every client goes
// out this way.
Result<void, HttpFailure> prepare_hop(CURL* curl, const HttpClientOptions& options, HopState& state,
                                      const RequestCourse& course,
                                      std::chrono::milliseconds remaining, const BodyStream* stream,
                                      std::size_t limit);

// The hop's reply once libcurl has ended it with `done`.
Result<Hop, HttpFailure> finish_hop(CURL* curl, CURLcode done, HopState& state);

// After a hop: the reply when it was the last one, none when the course goes
// on to the address the redirect names.
Result<std::optional<HttpResponse>, HttpFailure> after_hop(RequestCourse& course, Hop hop,
                                                           const HttpClientOptions& options);

}  // namespace tovanel
