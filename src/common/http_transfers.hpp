#pragma once
// Downloads side by side, on libcurl's multi interface.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/http_client.hpp"
#include "common/result.hpp"

namespace tovanel {

// Downloads at once to one host, unless the caller says otherwise.
inline constexpr std::size_t kTransfersPerHost = 6;

// GET requests side by side over one pool of connections, each under the same
// rules as HttpClient::fetch() with a stream. The caller starts a request only
// while its host has room, so each host sees at most `per_host` at once (and
// as many connections, or one HTTP/2 connection carrying them all where the
// server offers it); connections are kept for the requests that follow.
// Nothing moves between calls: wait() drives every transfer.
class HttpTransfers {
 public:
  using Id = std::uint64_t;
  struct Finished {
    Id id;
    Result<HttpResponse, HttpFailure> result;
  };

  // Fails only when libcurl cannot give a handle.
  static Result<HttpTransfers, std::string> create(HttpClientOptions options,
                                                   std::size_t per_host = kTransfersPerHost);

  HttpTransfers(HttpTransfers&&) noexcept;
  HttpTransfers& operator=(HttpTransfers&&) noexcept;
  ~HttpTransfers();

  // Whether a request for `url` may start now. An address that will be
  // refused always may: it finishes at once.
  bool has_room_for(std::string_view url) const;
  // Starts the request; `stream` must stay valid until it has finished. Its
  // time limit runs from now.
  Id start(std::string_view url, const BodyStream& stream,
           std::optional<std::size_t> max_reply_bytes = std::nullopt);
  // Started and not yet handed back by wait().
  std::size_t unfinished() const;
  // Moves the transfers on for up to `longest` and hands back those that have
  // ended, in the order they ended; returns early once one has.
  std::vector<Finished> wait(std::chrono::milliseconds longest);

 private:
  struct State;
  explicit HttpTransfers(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovanel
