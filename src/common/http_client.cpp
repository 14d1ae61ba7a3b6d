#include "common/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "common/unicode_case.hpp"
#include "common/url.hpp"

namespace tovanel {

namespace {

using Steady = std::chrono::steady_clock;

bool global_init_done() {
  // libcurl's process-wide set-up, once, before the first handle.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return done;
}

bool is_loopback_host(std::string host) {
  host = ascii_lower(std::move(host));
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inner = host.substr(1, host.size() - 2);
    in6_addr v6{};
    return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 &&
           std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  return false;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

bool append_header(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  if (bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

struct BodySink {
  CURL* curl = nullptr;
  const BodyStream* stream = nullptr;
  std::size_t limit = kMaxReplyBytes;
  std::string body;
  std::uint64_t streamed = 0;
  std::optional<bool> streaming;  // decided at the first byte, by the status
  bool too_large = false;
  bool aborted = false;

  void start_stream() {
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    stream->start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                              : std::nullopt);
  }
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (sink.stream && !sink.streaming) {
    long status = 0;
    curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
    sink.streaming = is_success_status(status);
    if (*sink.streaming) sink.start_stream();
  }
  if (sink.streaming.value_or(false)) {
    if (sink.streamed + bytes > sink.limit) {
      sink.too_large = true;
      return 0;
    }
    sink.streamed += bytes;
    if (!sink.stream->chunk(std::span<const char>(data, bytes))) {
      sink.aborted = true;
      return 0;
    }
    return bytes;
  }
  if (bytes > sink.limit - sink.body.size()) {
    sink.too_large = true;
    return 0;  // aborts the transfer
  }
  sink.body.append(data, bytes);
  return bytes;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
  HttpResponse response;
  std::optional<std::string> location;  // absolute, resolved against the hop's address
};

}  // namespace

namespace {

// The origin a hop may go to: any https one, and plain http to this machine
// where `loopback_http` allows it.
std::expected<UrlOrigin, std::string> hop_origin(std::string_view url, bool loopback_http) {
  auto parsed = ParsedUrl::parse(url);
  if (!parsed) return std::unexpected("the address cannot be used: " + parsed.error());
  UrlOrigin origin{ascii_lower(parsed->part(ParsedUrl::Part::Scheme).value_or("")),
                   ascii_lower(parsed->part(ParsedUrl::Part::Host).value_or("")),
                   parsed->part(ParsedUrl::Part::Port).value_or("")};
  if (origin.scheme == "https") return origin;
  if (!loopback_http) {
    return std::unexpected("refused to connect to " + origin.host + " over " + origin.scheme +
                           ": only https is allowed");
  }
  if (origin.scheme == "http" && is_loopback_host(origin.host)) return origin;
  return std::unexpected("refused to connect to " + origin.host + " over " + origin.scheme +
                         ": only https, or http to this machine, is allowed");
}

// A redirect's target. Under RequestedOrigin plain http stays within the
// origin asked for: a reply cannot send the request to another local service.
std::expected<UrlOrigin, std::string> redirect_origin(std::string_view url, PlainHttp plain_http,
                                                      const UrlOrigin& requested) {
  auto origin = hop_origin(url, plain_http != PlainHttp::Never);
  if (!origin || origin->scheme == "https" || plain_http == PlainHttp::AnyLoopback ||
      *origin == requested) {
    return origin;
  }
  return std::unexpected("refused to connect to " + origin->host + " over " + origin->scheme +
                         ": only https, or http within the address asked for, is allowed");
}

}  // namespace

std::expected<UrlOrigin, std::string> allowed_request_origin(std::string_view url,
                                                             PlainHttp plain_http) {
  return hop_origin(url, plain_http != PlainHttp::Never);
}

struct HttpClient::Handle {
  struct Free {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  std::unique_ptr<CURL, Free> easy;
  HttpClientOptions options;

  std::expected<Hop, HttpFailure> perform(const std::string& url, bool post,
                                          std::string_view json_body,
                                          std::optional<std::string_view> bearer,
                                          std::chrono::milliseconds remaining,
                                          const BodyStream* stream, std::size_t limit);
};

std::expected<Hop, HttpFailure> HttpClient::Handle::perform(const std::string& url, bool post,
                                                            std::string_view json_body,
                                                            std::optional<std::string_view> bearer,
                                                            std::chrono::milliseconds remaining,
                                                            const BodyStream* stream,
                                                            std::size_t limit) {
  CURL* curl = easy.get();
  // Keeps the connection cache; forgets the previous request's options.
  curl_easy_reset(curl);

  HeaderList headers;
  bool headers_ok = append_header(headers, "Expect:");
  if (post) headers_ok = headers_ok && append_header(headers, "Content-Type: application/json");
  if (bearer)
    headers_ok =
        headers_ok && append_header(headers, "Authorization: Bearer " + std::string(*bearer));
  if (options.user_agent)
    headers_ok = headers_ok && append_header(headers, "User-Agent: " + *options.user_agent);
  if (!headers_ok) return std::unexpected(HttpFailure{.text = "out of memory"});

  char error_text[CURL_ERROR_SIZE] = {};
  BodySink sink;
  sink.curl = curl;
  sink.stream = stream;
  sink.limit = limit;
  const auto ms = [](std::chrono::milliseconds d) { return static_cast<long>(d.count()); };
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                   options.plain_http == PlainHttp::Never ? "https" : "http,https");
  if (options.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms(remaining));
  if (options.connect_timeout) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     ms(std::min(*options.connect_timeout, remaining)));
  }
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    // An empty body still needs a buffer: a null one makes libcurl read stdin.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json_body.empty() ? "" : json_body.data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode done = curl_easy_perform(curl);
  // The header list holds the token: unhook it before it is freed.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  Hop hop;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &hop.response.status);
  if (sink.too_large || done == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(HttpFailure{.text = "the reply is larger than " + size_text(sink.limit),
                                       .while_reading_body = true,
                                       .status = hop.response.status});
  }
  if (sink.aborted) {
    return std::unexpected(HttpFailure{.text = "the reply's body could not be kept",
                                       .while_reading_body = true,
                                       .status = hop.response.status});
  }
  if (done != CURLE_OK) {
    return std::unexpected(
        HttpFailure{.text = std::string(error_text[0] ? error_text : curl_easy_strerror(done)),
                    .while_reading_body = hop.response.status != 0,
                    .status = hop.response.status});
  }

  char* content_type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    hop.response.content_type = content_type;
  }
  char* location = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    hop.location = location;
  }
  if (stream && !sink.streaming && is_success_status(hop.response.status)) sink.start_stream();
  hop.response.body = std::move(sink.body);
  return hop;
}

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, std::string> HttpClient::create(HttpClientOptions options) {
  if (!global_init_done()) return std::unexpected(std::string("libcurl could not be initialised"));
  auto handle = std::make_unique<Handle>();
  handle->easy.reset(curl_easy_init());
  if (!handle->easy) return std::unexpected(std::string("libcurl gave no handle"));
  handle->options = options;
  return HttpClient(std::move(handle));
}

namespace {

std::expected<HttpResponse, std::string> text_failure(
    std::expected<HttpResponse, HttpFailure> reply) {
  if (!reply) return std::unexpected(std::move(reply.error().text));
  return std::move(*reply);
}

}  // namespace

std::expected<HttpResponse, std::string> HttpClient::get(std::string_view url,
                                                         std::optional<std::string_view> bearer) {
  return text_failure(send("GET", url, std::nullopt, bearer));
}

std::expected<HttpResponse, HttpFailure> HttpClient::fetch(
    std::string_view url, std::optional<std::size_t> max_reply_bytes) {
  return send("GET", url, std::nullopt, std::nullopt, nullptr, max_reply_bytes);
}

std::expected<HttpResponse, std::string> HttpClient::get_streamed(std::string_view url,
                                                                  const BodyStream& stream) {
  return text_failure(send("GET", url, std::nullopt, std::nullopt, &stream));
}

std::expected<HttpResponse, std::string> HttpClient::post_json(
    std::string_view url, std::string_view json_body, std::optional<std::string_view> bearer) {
  return text_failure(send("POST", url, json_body, bearer));
}

std::expected<HttpResponse, HttpFailure> HttpClient::send(
    std::string_view method, std::string_view url, std::optional<std::string_view> json_body,
    std::optional<std::string_view> bearer, const BodyStream* stream,
    std::optional<std::size_t> max_reply_bytes) {
  const auto deadline = Steady::now() + handle_->options.total_timeout;
  const PlainHttp plain_http = handle_->options.plain_http;
  auto origin = allowed_request_origin(url, plain_http);
  if (!origin) return std::unexpected(HttpFailure{.text = std::move(origin.error())});
  const UrlOrigin requested = *origin;
  std::string current(url);
  bool post = method == "POST";
  std::string_view body = json_body.value_or("");
  for (int redirects = 0;; ++redirects) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    if (remaining.count() <= 0) {
      return std::unexpected(HttpFailure{.text = "the time limit passed before a reply arrived"});
    }
    auto hop = handle_->perform(current, post, body, bearer, remaining, stream,
                                max_reply_bytes.value_or(handle_->options.max_reply_bytes));
    if (!hop) return std::unexpected(std::move(hop.error()));
    if (!is_redirect(hop->response.status) || !hop->location) return std::move(hop->response);
    if (redirects >= handle_->options.max_redirects) {
      return std::unexpected(HttpFailure{
          .text = "more than " + std::to_string(handle_->options.max_redirects) + " redirects"});
    }
    auto next = redirect_origin(*hop->location, plain_http, requested);
    if (!next) return std::unexpected(HttpFailure{.text = "redirect refused: " + next.error()});
    // The token is for the origin it was given to.
    if (*next != *origin) bearer.reset();
    origin = std::move(next);
    const long status = hop->response.status;
    if (status == 303 || (post && (status == 301 || status == 302))) {
      post = false;
      body = {};
    }
    current = std::move(*hop->location);
  }
}

}  // namespace tovanel
