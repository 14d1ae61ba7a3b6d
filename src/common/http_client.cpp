/*
 * Runs a request as a chain of hops over one libcurl handle, which keeps connections open between
 * them. send() has begin_course check the address and fix the deadline, then repeats time_left,
 * perform and after_hop until a reply comes out or a step fails. The public request methods differ
 * just in the arguments they give it. Since they share the handle, requests on one client must not
 * overlap.
 */
#include "common/http_client.hpp"

#include "common/failure_of.hpp"
#include "common/http_hop.hpp"
#include "common/result.hpp"

namespace tovanel {

struct HttpClient::Handle {
  EasyHandle easy;
  HttpClientOptions options;

  Result<Hop, HttpFailure> perform(const RequestCourse& course, std::chrono::milliseconds remaining,
                                   const BodyStream* stream, std::size_t limit) {
    CURL* curl = easy.get();
    // libcurl is given pointers into this state, so it has to live until finish_hop has run; a new
    // one for each hop keeps results apart.
    HopState state;
    TRY(prepare_hop(curl, options, state, course, remaining, stream, limit));
    // The transfer runs while the arguments are evaluated, so finish_hop sees the state its
    // callbacks have filled.
    return finish_hop(curl, curl_easy_perform(curl), state);
  }
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
// Defined here, where Handle is complete: unique_ptr cannot delete the incomplete type the header
// declares.
HttpClient::~HttpClient() = default;

Result<HttpClient, std::string> HttpClient::create(HttpClientOptions options) {
  // Global set-up comes first, as curl_easy_init would otherwise attempt it by itself.
  if (!curl_ready()) return std::unexpected(std::string("libcurl could not be initialised"));
  auto handle = std::make_unique<Handle>();
  handle->easy.reset(curl_easy_init());
  if (!handle->easy) return std::unexpected(std::string("libcurl gave no handle"));
  handle->options = options;
  return HttpClient(std::move(handle));
}

Result<HttpResponse, HttpFailure> HttpClient::get(std::string_view url,
                                                  std::optional<std::string_view> bearer) {
  return send("GET", url, std::nullopt, bearer);
}

Result<HttpResponse, HttpFailure> HttpClient::fetch(std::string_view url,
                                                    std::optional<std::size_t> max_reply_bytes) {
  return send("GET", url, std::nullopt, std::nullopt, nullptr, max_reply_bytes);
}

Result<HttpResponse, HttpFailure> HttpClient::fetch(std::string_view url, const BodyStream& stream,
                                                    std::optional<std::size_t> max_reply_bytes) {
  return send("GET", url, std::nullopt, std::nullopt, &stream, max_reply_bytes);
}

const HttpClientOptions& HttpClient::options() const {
  // The reference points into the handle, so it lasts no longer than that; a moved-from client has
  // none.
  return handle_->options;
}

Result<HttpResponse, HttpFailure> HttpClient::get_streamed(std::string_view url,
                                                           const BodyStream& stream) {
  return send("GET", url, std::nullopt, std::nullopt, &stream);
}

Result<HttpResponse, HttpFailure> HttpClient::post_json(std::string_view url,
                                                        std::string_view json_body,
                                                        std::optional<std::string_view> bearer) {
  return send("POST", url, json_body, bearer);
}

Result<HttpResponse, HttpFailure> HttpClient::send(std::string_view method, std::string_view url,
                                                   std::optional<std::string_view> json_body,
                                                   std::optional<std::string_view> bearer,
                                                   const BodyStream* stream,
                                                   std::optional<std::size_t> max_reply_bytes) {
  const HttpClientOptions& options = handle_->options;
  // The course keeps views of the body and the token, so the caller's texts must last until send()
  // returns.
  auto course = TRY(begin_course(options, url, method == "POST", json_body.value_or(""), bearer));
  const std::size_t limit = max_reply_bytes.value_or(options.max_reply_bytes);
  while (true) {
    // Measured anew before each hop: of 30 seconds, a first hop that took 12 leaves 18 for the
    // next.
    auto remaining = TRY(time_left(course));
    auto hop = TRY(handle_->perform(course, remaining, stream, limit));
    auto reply = TRY(after_hop(course, std::move(hop), options));
    // No reply means a redirect was accepted and the course now points at its target.
    if (reply) return std::move(*reply);
  }
}

}  // namespace tovanel
