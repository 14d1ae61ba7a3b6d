#include "common/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "common/failure_of.hpp"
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

// Loopback (127/8), "this network" (0/8, with 0.0.0.0) and link-local
// (169.254/16): connecting to any of them stays on this machine or its link.
bool is_this_machine_v4(std::uint32_t address) {
  const std::uint32_t first = address >> 24;
  return first == 127 || first == 0 || (address >> 16) == 0xa9fe;
}

// ::1, ::, fe80::/10, and an IPv4 address of this machine carried in IPv6.
bool is_this_machine_v6(const in6_addr& address) {
  if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address) ||
      IN6_IS_ADDR_LINKLOCAL(&address)) {
    return true;
  }
  if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address)) {
    std::uint32_t v4 = 0;
    std::memcpy(&v4, &address.s6_addr[12], sizeof v4);
    return is_this_machine_v4(ntohl(v4));
  }
  return false;
}

// A host as the URL parser writes it (every IPv4 spelling already dotted
// decimal, IPv6 in brackets) that names this machine by its text.
bool names_this_machine(std::string host) {
  host = ascii_lower(std::move(host));
  if (host == "localhost" || host == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return is_this_machine_v4(ntohl(v4.s_addr));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    std::string inner = host.substr(1, host.size() - 2);
    inner = inner.substr(0, inner.find('%'));  // a zone
    in6_addr v6{};
    return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && is_this_machine_v6(v6);
  }
  return false;
}

bool is_this_machine_address(const sockaddr& address) {
  if (address.sa_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address, sizeof v4);
    return is_this_machine_v4(ntohl(v4.sin_addr.s_addr));
  }
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address, sizeof v6);
    return is_this_machine_v6(v6.sin6_addr);
  }
  return false;
}

// libcurl connects through the proxy these variables of the process name, and
// the proxy resolves the name; the address connected to is then the proxy's.
bool proxy_named_for(std::string_view scheme) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  // Only the lower-case http_proxy counts: HTTP_PROXY may come from a request.
  if (scheme == "https" ? set("https_proxy") || set("HTTPS_PROXY") : set("http_proxy")) {
    return true;
  }
  return set("all_proxy") || set("ALL_PROXY");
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
  if (sink.stream) {
    // A refusal's body is only ever shown in part: what is over is read and dropped.
    const std::size_t room =
        kMaxStreamedRefusalBytes - std::min(sink.body.size(), kMaxStreamedRefusalBytes);
    sink.body.append(data, std::min(bytes, room));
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

UrlOrigin origin_of(const ParsedUrl& parsed) {
  return UrlOrigin{ascii_lower(parsed.part(ParsedUrl::Part::Scheme).value_or("")),
                   ascii_lower(parsed.part(ParsedUrl::Part::Host).value_or("")),
                   parsed.part(ParsedUrl::Part::Port).value_or("")};
}

// The origin a hop may go to by its scheme: any https one, and plain http to
// loopback where `loopback_http` allows it.
std::expected<UrlOrigin, std::string> hop_origin(std::string_view url, bool loopback_http) {
  auto parsed = ParsedUrl::parse(url);
  if (!parsed) return std::unexpected("the address cannot be used: " + parsed.error());
  UrlOrigin origin = origin_of(*parsed);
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
std::expected<UrlOrigin, std::string> redirect_origin(std::string_view url, LocalAccess rule,
                                                      const UrlOrigin& requested) {
  auto origin = hop_origin(url, rule != LocalAccess::Never);
  if (!origin || origin->scheme == "https" || rule == LocalAccess::EveryHop ||
      *origin == requested) {
    return origin;
  }
  return std::unexpected("refused to connect to " + origin->host + " over " + origin->scheme +
                         ": only https, or http within the address asked for, is allowed");
}

// Whether a hop to `origin` may reach this machine.
bool may_reach_this_machine(const HttpClientOptions& options, const UrlOrigin& origin,
                            const UrlOrigin& requested) {
  switch (options.local_access) {
    case LocalAccess::EveryHop:
      return true;
    case LocalAccess::RequestedOrigin:
      return origin == requested;
    case LocalAccess::Never:
      return std::ranges::find(options.configured_origins, origin) !=
             options.configured_origins.end();
  }
  return false;
}

std::string refused_this_machine(const UrlOrigin& origin) {
  return "refused to connect to " + origin.host + " over " + origin.scheme +
         ": an address from a reply may not reach this machine";
}

}  // namespace

std::expected<UrlOrigin, std::string> allowed_request_origin(std::string_view url,
                                                             LocalAccess local_access) {
  return hop_origin(url, local_access != LocalAccess::Never);
}

std::optional<UrlOrigin> url_origin(std::string_view url) {
  auto parsed = ParsedUrl::parse(url);
  if (!parsed) return std::nullopt;
  return origin_of(*parsed);
}

namespace {

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyFree>;

// One request over its hops: where it goes next, with what, and until when.
struct RequestCourse {
  Steady::time_point deadline;
  UrlOrigin origin;
  UrlOrigin requested;                  // the first hop's, which plain http redirects stay within
  bool may_reach_this_machine = false;  // the current hop
  std::string current;
  bool post = false;
  std::string_view body;
  std::optional<std::string_view> bearer;
  int redirects = 0;
};

// What one hop's libcurl options point at: it stays put until the hop is over.
struct HopState {
  HeaderList headers;
  char error_text[CURL_ERROR_SIZE] = {};
  BodySink sink;
  const UrlOrigin* origin = nullptr;
  // A socket to this machine was refused: the name resolved to it.
  bool refused_this_machine = false;
};

// Opens the sockets of a hop that may not reach this machine: one to an
// address of this machine is refused, whatever name led to it.
curl_socket_t open_socket_off_this_machine(void* user, curlsocktype /*purpose*/,
                                           curl_sockaddr* address) {
  auto& state = *static_cast<HopState*>(user);
  if (is_this_machine_address(address->addr)) {
    state.refused_this_machine = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Sets `curl` up for the course's next hop: every request of every client goes
// out this way.
std::expected<void, HttpFailure> prepare_hop(CURL* curl, const HttpClientOptions& options,
                                             HopState& state, const RequestCourse& course,
                                             std::chrono::milliseconds remaining,
                                             const BodyStream* stream, std::size_t limit) {
  // Keeps the connection cache; forgets the previous request's options.
  curl_easy_reset(curl);

  HeaderList& headers = state.headers;
  headers.reset();
  bool headers_ok = append_header(headers, "Expect:");
  if (course.post)
    headers_ok = headers_ok && append_header(headers, "Content-Type: application/json");
  if (course.bearer)
    headers_ok = headers_ok &&
                 append_header(headers, "Authorization: Bearer " + std::string(*course.bearer));
  if (options.user_agent)
    headers_ok = headers_ok && append_header(headers, "User-Agent: " + *options.user_agent);
  if (!headers_ok) return std::unexpected(HttpFailure{.text = "out of memory"});

  char* error_text = state.error_text;
  error_text[0] = '\0';
  BodySink& sink = state.sink;
  sink = BodySink{};
  sink.curl = curl;
  sink.stream = stream;
  sink.limit = limit;
  state.origin = &course.origin;
  state.refused_this_machine = false;
  const auto ms = [](std::chrono::milliseconds d) { return static_cast<long>(d.count()); };
  curl_easy_setopt(curl, CURLOPT_URL, course.current.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                   options.local_access == LocalAccess::Never ? "https" : "http,https");
  // Through a proxy the name is the proxy's to resolve: the text check stands.
  if (!course.may_reach_this_machine && !proxy_named_for(course.origin.scheme)) {
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_socket_off_this_machine);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &state);
  }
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
  if (course.post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(course.body.size()));
    // An empty body still needs a buffer: a null one makes libcurl read stdin.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, course.body.empty() ? "" : course.body.data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  return {};
}

// The hop's reply once libcurl has ended it with `done`.
std::expected<Hop, HttpFailure> finish_hop(CURL* curl, CURLcode done, HopState& state) {
  const BodySink& sink = state.sink;
  const char* error_text = state.error_text;
  // The header list holds the token: unhook it before it is freed.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  state.headers.reset();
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
  if (done != CURLE_OK && state.refused_this_machine && hop.response.status == 0) {
    return std::unexpected(HttpFailure{.text = refused_this_machine(*state.origin) +
                                               " (the name resolves to an address of it)"});
  }
  if (done != CURLE_OK) {
    return std::unexpected(
        HttpFailure{.text = std::string(error_text[0] ? error_text : curl_easy_strerror(done)),
                    .timed_out = done == CURLE_OPERATION_TIMEDOUT,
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
  if (sink.stream && !sink.streaming && is_success_status(hop.response.status)) {
    state.sink.start_stream();
  }
  hop.response.body = std::move(state.sink.body);
  return hop;
}

// Whether the hop to `origin` may go on: this machine named by the address's
// text is refused where the rule keeps the hop off it.
std::expected<bool, HttpFailure> reach_of_hop(const HttpClientOptions& options,
                                              const UrlOrigin& origin, const UrlOrigin& requested) {
  const bool may_reach = may_reach_this_machine(options, origin, requested);
  if (!may_reach && names_this_machine(origin.host)) {
    return std::unexpected(HttpFailure{.text = refused_this_machine(origin)});
  }
  return may_reach;
}

std::expected<RequestCourse, HttpFailure> begin_course(const HttpClientOptions& options,
                                                       std::string_view url, bool post,
                                                       std::string_view body,
                                                       std::optional<std::string_view> bearer) {
  auto origin = allowed_request_origin(url, options.local_access);
  if (!origin) return std::unexpected(HttpFailure{.text = std::move(origin.error())});
  auto may_reach = reach_of_hop(options, *origin, *origin);
  if (!may_reach) return failure_of(may_reach);
  return RequestCourse{.deadline = Steady::now() + options.total_timeout,
                       .origin = *origin,
                       .requested = *origin,
                       .may_reach_this_machine = *may_reach,
                       .current = std::string(url),
                       .post = post,
                       .body = body,
                       .bearer = bearer};
}

// The time the next hop may take.
std::expected<std::chrono::milliseconds, HttpFailure> time_left(const RequestCourse& course) {
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(course.deadline - Steady::now());
  if (remaining.count() <= 0) {
    return std::unexpected(
        HttpFailure{.text = "the time limit passed before a reply arrived", .timed_out = true});
  }
  return remaining;
}

// After a hop: the reply when it was the last one, none when the course goes
// on to the address the redirect names.
std::expected<std::optional<HttpResponse>, HttpFailure> after_hop(
    RequestCourse& course, Hop hop, const HttpClientOptions& options) {
  if (!is_redirect(hop.response.status) || !hop.location) return std::move(hop.response);
  if (course.redirects >= options.max_redirects) {
    return std::unexpected(
        HttpFailure{.text = "more than " + std::to_string(options.max_redirects) + " redirects"});
  }
  auto next = redirect_origin(*hop.location, options.local_access, course.requested);
  if (!next) return std::unexpected(HttpFailure{.text = "redirect refused: " + next.error()});
  auto may_reach = reach_of_hop(options, *next, course.requested);
  if (!may_reach) {
    return std::unexpected(HttpFailure{.text = "redirect refused: " + may_reach.error().text});
  }
  // The token is for the origin it was given to.
  if (*next != course.origin) course.bearer.reset();
  course.origin = std::move(*next);
  course.may_reach_this_machine = *may_reach;
  const long status = hop.response.status;
  if (status == 303 || (course.post && (status == 301 || status == 302))) {
    course.post = false;
    course.body = {};
  }
  course.current = std::move(*hop.location);
  ++course.redirects;
  return std::nullopt;
}

}  // namespace

struct HttpClient::Handle {
  EasyHandle easy;
  HttpClientOptions options;

  std::expected<Hop, HttpFailure> perform(const RequestCourse& course,
                                          std::chrono::milliseconds remaining,
                                          const BodyStream* stream, std::size_t limit) {
    CURL* curl = easy.get();
    HopState state;
    if (auto prepared = prepare_hop(curl, options, state, course, remaining, stream, limit);
        !prepared) {
      return failure_of(prepared);
    }
    return finish_hop(curl, curl_easy_perform(curl), state);
  }
};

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

std::expected<HttpResponse, HttpFailure> HttpClient::get(std::string_view url,
                                                         std::optional<std::string_view> bearer) {
  return send("GET", url, std::nullopt, bearer);
}

std::expected<HttpResponse, HttpFailure> HttpClient::fetch(
    std::string_view url, std::optional<std::size_t> max_reply_bytes) {
  return send("GET", url, std::nullopt, std::nullopt, nullptr, max_reply_bytes);
}

std::expected<HttpResponse, HttpFailure> HttpClient::fetch(
    std::string_view url, const BodyStream& stream, std::optional<std::size_t> max_reply_bytes) {
  return send("GET", url, std::nullopt, std::nullopt, &stream, max_reply_bytes);
}

const HttpClientOptions& HttpClient::options() const {
  return handle_->options;
}

std::expected<HttpResponse, HttpFailure> HttpClient::get_streamed(std::string_view url,
                                                                  const BodyStream& stream) {
  return send("GET", url, std::nullopt, std::nullopt, &stream);
}

std::expected<HttpResponse, HttpFailure> HttpClient::post_json(
    std::string_view url, std::string_view json_body, std::optional<std::string_view> bearer) {
  return send("POST", url, json_body, bearer);
}

std::expected<HttpResponse, HttpFailure> HttpClient::send(
    std::string_view method, std::string_view url, std::optional<std::string_view> json_body,
    std::optional<std::string_view> bearer, const BodyStream* stream,
    std::optional<std::size_t> max_reply_bytes) {
  const HttpClientOptions& options = handle_->options;
  auto course = begin_course(options, url, method == "POST", json_body.value_or(""), bearer);
  if (!course) return failure_of(course);
  const std::size_t limit = max_reply_bytes.value_or(options.max_reply_bytes);
  while (true) {
    auto remaining = time_left(*course);
    if (!remaining) return failure_of(remaining);
    auto hop = handle_->perform(*course, *remaining, stream, limit);
    if (!hop) return failure_of(hop);
    auto reply = after_hop(*course, std::move(*hop), options);
    if (!reply) return failure_of(reply);
    if (*reply) return std::move(**reply);
  }
}

namespace {

// Fewer callbacks and writes for large bodies; a few of these at once is no burden.
constexpr long kTransferBufferBytes = 128 * 1024;

std::string host_key(const UrlOrigin& origin) {
  return origin.scheme + "://" + origin.host + ":" + origin.port;
}

}  // namespace

struct HttpTransfers::State {
  struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  struct Transfer {
    Id id = 0;
    RequestCourse course;
    std::string host;
    const BodyStream* stream = nullptr;
    std::size_t limit = 0;
    std::unique_ptr<HopState> hop = std::make_unique<HopState>();
    EasyHandle easy;  // released before the hop state it points at
  };

  std::unique_ptr<CURLM, MultiFree> multi;
  HttpClientOptions options;
  std::size_t per_host = kTransfersPerHost;
  Id last_id = 0;
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  std::map<std::string, std::size_t> running_per_host;
  std::vector<EasyHandle> idle;  // handles of ended transfers, for the next ones
  std::vector<Finished> finished;

  ~State() {
    for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi.get(), easy);
  }

  EasyHandle take_handle() {
    if (idle.empty()) return EasyHandle(curl_easy_init());
    EasyHandle easy = std::move(idle.back());
    idle.pop_back();
    return easy;
  }

  // Sends the transfer's next hop; false when it has finished instead.
  bool launch(std::unique_ptr<Transfer>& transfer) {
    auto remaining = time_left(transfer->course);
    if (!remaining) return end(*transfer, std::unexpected(std::move(remaining.error())));
    CURL* curl = transfer->easy.get();
    if (auto prepared = prepare_hop(curl, options, *transfer->hop, transfer->course, *remaining,
                                    transfer->stream, transfer->limit);
        !prepared) {
      return end(*transfer, std::unexpected(std::move(prepared.error())));
    }
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kTransferBufferBytes);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Over TLS a request waits for a connection that may carry it beside others
    // (the handshake tells) rather than opening one more. Plain http is
    // HTTP/1.1 here, and waiting would only put the requests in a row.
    if (transfer->course.origin.scheme == "https") curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
    if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
      return end(*transfer, std::unexpected(HttpFailure{.text = "libcurl refused the request"}));
    }
    running.emplace(curl, std::move(transfer));
    return true;
  }

  bool end(Transfer& transfer, std::expected<HttpResponse, HttpFailure> result) {
    auto counted = running_per_host.find(transfer.host);
    if (counted != running_per_host.end() && --counted->second == 0) {
      running_per_host.erase(counted);
    }
    finished.push_back(Finished{transfer.id, std::move(result)});
    if (transfer.easy) idle.push_back(std::move(transfer.easy));
    return false;
  }

  void collect() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* curl = message->easy_handle;
      const CURLcode done = message->data.result;
      auto found = running.find(curl);
      if (found == running.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      running.erase(found);
      curl_multi_remove_handle(multi.get(), curl);
      auto hop = finish_hop(curl, done, *transfer->hop);
      if (!hop) {
        end(*transfer, std::unexpected(std::move(hop.error())));
        continue;
      }
      auto reply = after_hop(transfer->course, std::move(*hop), options);
      if (!reply) {
        end(*transfer, std::unexpected(std::move(reply.error())));
      } else if (*reply) {
        end(*transfer, std::move(**reply));
      } else {
        launch(transfer);
      }
    }
  }
};

HttpTransfers::HttpTransfers(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpTransfers::HttpTransfers(HttpTransfers&&) noexcept = default;
HttpTransfers& HttpTransfers::operator=(HttpTransfers&&) noexcept = default;
HttpTransfers::~HttpTransfers() = default;

std::expected<HttpTransfers, std::string> HttpTransfers::create(HttpClientOptions options,
                                                                std::size_t per_host) {
  if (!global_init_done()) return std::unexpected(std::string("libcurl could not be initialised"));
  auto state = std::make_unique<State>();
  state->multi.reset(curl_multi_init());
  if (!state->multi) return std::unexpected(std::string("libcurl gave no handle"));
  state->options = std::move(options);
  state->per_host = std::max<std::size_t>(per_host, 1);
  CURLM* multi = state->multi.get();
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(state->per_host));
  return HttpTransfers(std::move(state));
}

bool HttpTransfers::has_room_for(std::string_view url) const {
  auto origin = allowed_request_origin(url, state_->options.local_access);
  if (!origin) return true;
  const auto counted = state_->running_per_host.find(host_key(*origin));
  return counted == state_->running_per_host.end() || counted->second < state_->per_host;
}

HttpTransfers::Id HttpTransfers::start(std::string_view url, const BodyStream& stream,
                                       std::optional<std::size_t> max_reply_bytes) {
  State& state = *state_;
  const Id id = ++state.last_id;
  auto course = begin_course(state.options, url, false, {}, std::nullopt);
  if (!course) {
    state.finished.push_back(Finished{id, std::unexpected(std::move(course.error()))});
    return id;
  }
  auto transfer = std::make_unique<State::Transfer>();
  transfer->id = id;
  transfer->host = host_key(course->origin);
  transfer->course = std::move(*course);
  transfer->stream = &stream;
  transfer->limit = max_reply_bytes.value_or(state.options.max_reply_bytes);
  transfer->easy = state.take_handle();
  ++state.running_per_host[transfer->host];
  if (!transfer->easy) {
    state.end(*transfer, std::unexpected(HttpFailure{.text = "libcurl gave no handle"}));
    return id;
  }
  state.launch(transfer);
  return id;
}

std::size_t HttpTransfers::unfinished() const {
  return state_->running.size() + state_->finished.size();
}

std::vector<HttpTransfers::Finished> HttpTransfers::wait(std::chrono::milliseconds longest) {
  State& state = *state_;
  CURLM* multi = state.multi.get();
  int active = 0;
  curl_multi_perform(multi, &active);
  state.collect();
  if (state.finished.empty() && !state.running.empty() && longest.count() > 0) {
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(longest.count()), nullptr);
    curl_multi_perform(multi, &active);
    state.collect();
  }
  return std::exchange(state.finished, {});
}

}  // namespace tovanel
