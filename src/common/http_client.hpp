#pragma once
// Blocking HTTP for the backend client, on libcurl. One client serves one
// operation's requests and keeps its connections between them.
//
// Every hop is checked before anything is sent to it, as the address policy
// says (common/http_address_policy.hpp). Certificates are always verified.
// Redirects are followed here, not by libcurl, so that each hop passes the
// check and the bearer token never travels to another origin.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/http_address_policy.hpp"
#include "common/result.hpp"

namespace tovanel {

inline constexpr std::size_t kMaxReplyBytes = std::size_t{16} * 1024 * 1024;
inline constexpr int kMaxRedirects = 10;
// What a streamed request keeps of a reply that is not 2xx.
inline constexpr std::size_t kMaxStreamedRefusalBytes = std::size_t{64} * 1024;

struct HttpClientOptions {
  // For the whole exchange, redirects included.
  std::chrono::milliseconds total_timeout{30'000};
  // Connection set-up of each hop; none leaves only the total limit.
  std::optional<std::chrono::milliseconds> connect_timeout{};
  // Certificate authorities to trust instead of the system's.
  std::optional<std::filesystem::path> ca_file{};
  LocalAccess local_access = LocalAccess::RequestedOrigin;
  // Under Never, the origins that were configured rather than taken from a
  // reply (the store's, an update channel's) and may be on this machine, as
  // an automation run points them there.
  std::vector<UrlOrigin> configured_origins{};
  // Larger bodies end the transfer with an error; downloads of stored
  // pictures and update packages raise it.
  std::size_t max_reply_bytes = kMaxReplyBytes;
  // Sent as the User-Agent header of every request; none sends no such header.
  std::optional<std::string> user_agent{};
  // Redirects followed per request; one more fails it.
  int max_redirects = kMaxRedirects;
};

// Where get_streamed() puts a successful reply's body. `start` runs once, before
// the first chunk, with the announced length; `chunk` returns false to abort.
struct BodyStream {
  std::function<void(std::optional<std::uint64_t> content_length)> start;
  std::function<bool(std::span<const char> bytes)> chunk;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // empty when the reply has none
  std::string body;
};

struct HttpFailure {
  std::string text;
  // The time limit passed, connecting or waiting for the reply.
  bool timed_out = false;
  // The reply's status and headers had arrived; `status` is the last hop's.
  bool while_reading_body = false;
  long status = 0;
};

class HttpClient {
 public:
  // Fails only when libcurl cannot give a handle.
  static Result<HttpClient, std::string> create(HttpClientOptions options);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // A reply of any status, or the transport's failure: a refused address,
  // no connection, TLS, the time limit, more redirects than the options allow
  // (10 unless they say otherwise) or a reply over the size limit (16 MiB
  // unless they say otherwise). `bearer`
  // becomes "Authorization: Bearer <token>".
  Result<HttpResponse, HttpFailure> get(std::string_view url,
                                        std::optional<std::string_view> bearer = {});
  // As get(), but a 2xx body goes to `stream` instead of the reply, and may be
  // as large as the options' max_reply_bytes. Other statuses keep their body,
  // up to kMaxStreamedRefusalBytes of it.
  Result<HttpResponse, HttpFailure> get_streamed(std::string_view url, const BodyStream& stream);
  // As get() without a token. The failure tells one while the body was read
  // (cut off, over the size limit, timed out after the headers) from one
  // before. `max_reply_bytes` replaces the options' limit for this request.
  Result<HttpResponse, HttpFailure> fetch(
      std::string_view url, std::optional<std::size_t> max_reply_bytes = std::nullopt);
  // fetch() with a 2xx body streamed as get_streamed() streams it.
  Result<HttpResponse, HttpFailure> fetch(std::string_view url, const BodyStream& stream,
                                          std::optional<std::size_t> max_reply_bytes);
  // `json_body` is sent as "application/json".
  Result<HttpResponse, HttpFailure> post_json(std::string_view url, std::string_view json_body,
                                              std::optional<std::string_view> bearer = {});

  const HttpClientOptions& options() const;

 private:
  struct Handle;
  explicit HttpClient(std::unique_ptr<Handle> handle);
  Result<HttpResponse, HttpFailure> send(std::string_view method, std::string_view url,
                                         std::optional<std::string_view> json_body,
                                         std::optional<std::string_view> bearer,
                                         const BodyStream* stream = nullptr,
                                         std::optional<std::size_t> max_reply_bytes = {});

  std::unique_ptr<Handle> handle_;
};

inline bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

}  // namespace tovanel
