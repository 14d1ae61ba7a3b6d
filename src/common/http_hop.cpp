/*
 * Carries out one hop of a request and works out what follows from it. prepare_hop sets the
 * libcurl options, the callbacks fill HopState during the transfer, and finish_hop turns that
 * state and libcurl's result into a Hop or a failure. The callbacks note why they stopped a
 * transfer, since libcurl's own code would not tell. RequestCourse lasts across hops: begin_course
 * creates it, time_left measures it, and after_hop either returns the reply or moves the course on
 * to the redirect's target.
 */
#include "common/http_hop.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <span>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

using Steady = std::chrono::steady_clock;

bool append_header(HeaderList& list, const std::string& line) {
  // On failure curl_slist_append returns null and leaves the old list intact, still owned by
  // `list`. On success the result includes the old nodes, so the old pointer is released rather
  // than freed before the new one is stored.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

// Picks the largest unit that divides evenly: 16,777,216 gives "16 MiB", 65,536 gives "64 KiB" and
// 1,500 gives "1500 bytes".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  if (bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// libcurl's write callback: returning anything but the number of bytes offered ends the transfer.
// The body goes to the stream for a 2xx reply, is kept in part for another status of a streamed
// request, and is collected whole without a stream.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  // Decided at the first chunk, when the status is known, and kept for the rest of the hop, so the
  // stream is started once.
  if (sink.stream && !sink.streaming) {
    long status = 0;
    curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
    sink.streaming = is_success_status(status);
    if (*sink.streaming) sink.start_stream();
  }
  if (sink.streaming.value_or(false)) {
    // Checked before the chunk is passed on: with a limit of 100 and 90 streamed, a chunk of 20
    // stops the transfer and the stream has received 90.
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
    // With 60 KiB kept, a chunk of 16 KiB adds 4 KiB, but all 16 are reported as taken so that the
    // transfer goes on.
    sink.body.append(data, std::min(bytes, room));
    return bytes;
  }
  // The body stays within the limit, so the subtraction cannot wrap, whereas adding the sizes
  // could.
  if (bytes > sink.limit - sink.body.size()) {
    sink.too_large = true;
    return 0;  // aborts the transfer
  }
  sink.body.append(data, bytes);
  return bytes;
}

// Other 3xx statuses, such as 304, go back to the caller as ordinary replies.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Opens the sockets of a hop that may not reach this machine: one to an
// address of this machine is refused, whatever name led to it.
curl_socket_t open_socket_off_this_machine(void* user, curlsocktype /*purpose*/,
                                           curl_sockaddr* address) {
  auto& state = *static_cast<HopState*>(user);
  if (is_this_machine_address(address->addr)) {
    // The flag alone does not fail the hop: finish_hop reads it when the transfer failed without a
    // status, so a connection made through another address still counts.
    state.refused_this_machine = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Whether the hop to `origin` may go on, and whether it may reach this machine.
Result<bool, HttpFailure> hop_reach(const HttpClientOptions& options, const UrlOrigin& origin,
                                    const UrlOrigin& requested) {
  auto may_reach =
      reach_of_hop(options.local_access, options.configured_origins, origin, requested);
  // The flags of the failure keep their defaults: nothing was sent, so there is no time-out and no
  // status.
  if (!may_reach) return std::unexpected(HttpFailure{.text = std::move(may_reach.error())});
  return *may_reach;
}

}  // namespace

bool curl_ready() {
  // A local static is initialised once even when threads race; a failure is remembered too and not
  // tried again.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return done;
}

void BodySink::start_stream() {
  // Stays negative when the reply announces no length, which becomes none; an announced length of
  // 0 is passed on as 0.
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  stream->start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                            : std::nullopt);
}

// Call it before each transfer. The handle keeps pointers to `state`, the course's body and,
// through the sink, `stream`, so these must outlive the transfer.
Result<void, HttpFailure> prepare_hop(CURL* curl, const HttpClientOptions& options, HopState& state,
                                      const RequestCourse& course,
                                      std::chrono::milliseconds remaining, const BodyStream* stream,
                                      std::size_t limit) {
  // Keeps the connection cache; forgets the previous request's options.
  curl_easy_reset(curl);

  HeaderList& headers = state.headers;
  headers.reset();
  // A header name with nothing after the colon removes the header: libcurl would otherwise add
  // "Expect: 100-continue" to larger posts and wait for an answer.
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
  // Emptied so that finish_hop can tell whether libcurl wrote a message.
  error_text[0] = '\0';
  BodySink& sink = state.sink;
  sink = BodySink{};
  sink.curl = curl;
  sink.stream = stream;
  sink.limit = limit;
  state.origin = &course.origin;
  state.refused_this_machine = false;
  // curl_easy_setopt is variadic and converts nothing, so numbers must have the exact type it
  // reads, here long.
  const auto ms = [](std::chrono::milliseconds d) { return static_cast<long>(d.count()); };
  curl_easy_setopt(curl, CURLOPT_URL, course.current.c_str());
  // Keeps libcurl from using signals for its time limits, which would disturb a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                   options.local_access == LocalAccess::Never ? "https" : "http,https");
  // Through a proxy the name is the proxy's to resolve: the text check stands.
  if (!course.may_reach_this_machine && !proxy_named_for(course.origin.scheme)) {
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_socket_off_this_machine);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &state);
  }
  if (options.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
  // Redirects come back as replies, so after_hop can check the target and drop the token before
  // anything is sent there.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate to carry the host's name, beyond being signed by a trusted
  // authority.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl reads 0 as no limit, so `remaining` must be positive, as time_left guarantees.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms(remaining));
  if (options.connect_timeout) {
    // Connecting may not outlast the whole request: a limit of 10 seconds with 4 left becomes 4.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     ms(std::min(*options.connect_timeout, remaining)));
  }
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Lets libcurl refuse a reply by its announced length; collect_body counts the bytes of those
  // that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (course.post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is a view without a terminator, so its length has to be given, or libcurl would
    // measure it as a C string.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(course.body.size()));
    // An empty body still needs a buffer: a null one makes libcurl read stdin.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, course.body.empty() ? "" : course.body.data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  return {};
}

Result<Hop, HttpFailure> finish_hop(CURL* curl, CURLcode done, HopState& state) {
  const BodySink& sink = state.sink;
  const char* error_text = state.error_text;
  // The header list holds the token: unhook it before it is freed.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  // The buffer belongs to the hop's state, while the handle lives on for later requests.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  state.headers.reset();
  Hop hop;
  // Stays 0 until a reply's status has arrived; the checks below use that to tell a failed
  // connection from a body cut short.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &hop.response.status);
  // The sink's reasons are tested before the general failure, because libcurl reports a stopped
  // callback as a mere write error.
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
    // The buffer holds the more specific message; when it is empty, the general text for the code
    // stands in.
    return std::unexpected(
        HttpFailure{.text = std::string(error_text[0] ? error_text : curl_easy_strerror(done)),
                    .timed_out = done == CURLE_OPERATION_TIMEDOUT,
                    .while_reading_body = hop.response.status != 0,
                    .status = hop.response.status});
  }

  char* content_type = nullptr;
  // The text belongs to the handle and lasts until its next use, so it is copied.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    hop.response.content_type = content_type;
  }
  char* location = nullptr;
  // With following turned off, libcurl gives the target here as an absolute address, even when the
  // Location header was relative.
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    hop.location = location;
  }
  // A 2xx reply without a body does not call collect_body, so the stream is started here and gets
  // no chunk.
  if (sink.stream && !sink.streaming && is_success_status(hop.response.status)) {
    state.sink.start_stream();
  }
  hop.response.body = std::move(state.sink.body);
  return hop;
}

Result<RequestCourse, HttpFailure> begin_course(const HttpClientOptions& options,
                                                std::string_view url, bool post,
                                                std::string_view body,
                                                std::optional<std::string_view> bearer) {
  auto origin = allowed_request_origin(url, options.local_access);
  if (!origin) return std::unexpected(HttpFailure{.text = std::move(origin.error())});
  // The first hop is its own requested origin, hence the same value twice.
  auto may_reach = TRY(hop_reach(options, *origin, *origin));
  // The deadline is fixed once here, so redirects use up the same time instead of getting a fresh
  // limit.
  return RequestCourse{.deadline = Steady::now() + options.total_timeout,
                       .origin = *origin,
                       .requested = *origin,
                       .may_reach_this_machine = may_reach,
                       .current = std::string(url),
                       .post = post,
                       .body = body,
                       .bearer = bearer};
}

Result<std::chrono::milliseconds, HttpFailure> time_left(const RequestCourse& course) {
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(course.deadline - Steady::now());
  // The cast drops fractions, so less than one millisecond left counts as time passed.
  if (remaining.count() <= 0) {
    return std::unexpected(
        HttpFailure{.text = "the time limit passed before a reply arrived", .timed_out = true});
  }
  return remaining;
}

Result<std::optional<HttpResponse>, HttpFailure> after_hop(RequestCourse& course, Hop hop,
                                                           const HttpClientOptions& options) {
  // A redirect status without a target is a final reply.
  if (!is_redirect(hop.response.status) || !hop.location) return std::move(hop.response);
  // With a maximum of 10, counts 0 to 9 let ten redirects through and the eleventh fails; a
  // maximum of 0 fails the first.
  if (course.redirects >= options.max_redirects) {
    return std::unexpected(
        HttpFailure{.text = "more than " + std::to_string(options.max_redirects) + " redirects"});
  }
  // Compared with the origin first asked for, not the previous hop's, so a chain of redirects
  // cannot drift away step by step.
  auto next = redirect_origin(*hop.location, options.local_access, course.requested);
  if (!next) return std::unexpected(HttpFailure{.text = "redirect refused: " + next.error()});
  auto may_reach = hop_reach(options, *next, course.requested);
  if (!may_reach) {
    return std::unexpected(HttpFailure{.text = "redirect refused: " + may_reach.error().text});
  }
  // The token is for the origin it was given to.
  if (*next != course.origin) course.bearer.reset();
  // Overwritten after the comparison above, which needs the old origin. A token dropped there
  // stays dropped, even if a later redirect leads back.
  course.origin = std::move(*next);
  course.may_reach_this_machine = *may_reach;
  const long status = hop.response.status;
  // 303 turns the request into a GET, and 301 and 302 do so for a POST; 307 and 308 repeat the
  // method and body.
  if (status == 303 || (course.post && (status == 301 || status == 302))) {
    course.post = false;
    course.body = {};
  }
  course.current = std::move(*hop.location);
  ++course.redirects;
  // None tells the caller to run another hop with the updated course.
  return std::nullopt;
}

}  // namespace tovanel
