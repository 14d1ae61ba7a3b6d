/*
 * Runs many GET downloads over one libcurl multi handle, with no thread of its own. start() counts
 * a request against its host and launches the first hop, and wait() lets libcurl work, then
 * collects the hops that ended. A hop that ended in a redirect is launched again as the same
 * transfer, while a reply or a failure goes through end() into the finished list that wait() hands
 * back. A transfer in flight is owned by the running map, and its easy handle passes to the idle
 * list afterwards for the next request.
 */
#include "common/http_transfers.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "common/failure_of.hpp"
#include "common/http_hop.hpp"

namespace tovanel {

namespace {

// Fewer callbacks and writes for large bodies; a few of these at once is no burden.
constexpr long kTransferBufferBytes = 128 * 1024;

// Scheme and port are part of the key, so one host name on ports 80 and 8080 is counted as two
// hosts.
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
    // Fixed by the first address and kept over redirects, so that end() lowers the same count that
    // start() raised.
    std::string host;
    const BodyStream* stream = nullptr;
    std::size_t limit = 0;
    std::unique_ptr<HopState> hop = std::make_unique<HopState>();
    EasyHandle easy;  // released before the hop state it points at
  };

  // Declared before the transfers and idle handles, so it is destroyed after them.
  std::unique_ptr<CURLM, MultiFree> multi;
  HttpClientOptions options;
  std::size_t per_host = kTransfersPerHost;
  Id last_id = 0;
  // Keyed by the easy handle, as that is what libcurl's messages name.
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  std::map<std::string, std::size_t> running_per_host;
  std::vector<EasyHandle> idle;  // handles of ended transfers, for the next ones
  std::vector<Finished> finished;

  // libcurl wants easy handles taken out of the multi handle before either is cleaned up, and the
  // map frees its handles only after this body.
  ~State() {
    for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi.get(), easy);
  }

  // Gives an empty handle when libcurl cannot make one, which start() checks for.
  EasyHandle take_handle() {
    if (idle.empty()) return EasyHandle(curl_easy_init());
    EasyHandle easy = std::move(idle.back());
    idle.pop_back();
    return easy;
  }

  // Sends the transfer's next hop; false when it has finished instead.
  bool launch(std::unique_ptr<Transfer>& transfer) {
    auto remaining = time_left(transfer->course);
    if (!remaining) return end(*transfer, failure_of(remaining));
    CURL* curl = transfer->easy.get();
    if (auto prepared = prepare_hop(curl, options, *transfer->hop, transfer->course, *remaining,
                                    transfer->stream, transfer->limit);
        !prepared) {
      return end(*transfer, failure_of(prepared));
    }
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kTransferBufferBytes);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Over TLS a request waits for a connection that may carry it beside others
    // (the handshake tells) rather than opening one more. Plain http is
    // HTTP/1.1 here, and waiting would only put the requests in a row.
    if (transfer->course.origin.scheme == "https") curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
    // From here on libcurl holds the handle, so the transfer must sit in `running` until collect()
    // or the destructor removes it. On the failure paths above and below, `transfer` stays with
    // the caller.
    if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
      return end(*transfer, std::unexpected(HttpFailure{.text = "libcurl refused the request"}));
    }
    running.emplace(curl, std::move(transfer));
    return true;
  }

  // Records the result and gives back the host's place and the handle. It returns false in every
  // case so that launch() can return it directly.
  bool end(Transfer& transfer, Result<HttpResponse, HttpFailure> result) {
    auto counted = running_per_host.find(transfer.host);
    // A count of 2 drops to 1 and stays; a count of 1 drops to 0 and is erased, which keeps the
    // map to hosts with requests under way.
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
      // The handle and result are copied out first, because removing the handle from the multi
      // handle invalidates the message.
      CURL* curl = message->easy_handle;
      const CURLcode done = message->data.result;
      auto found = running.find(curl);
      if (found == running.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      running.erase(found);
      curl_multi_remove_handle(multi.get(), curl);
      auto hop = finish_hop(curl, done, *transfer->hop);
      if (!hop) {
        end(*transfer, failure_of(hop));
        continue;
      }
      auto reply = after_hop(transfer->course, std::move(*hop), options);
      if (!reply) {
        // Three outcomes: a failure, a reply inside the optional, or an empty optional, which
        // means that the course now points at the redirect's address.
        end(*transfer, failure_of(reply));
      } else if (*reply) {
        end(*transfer, std::move(**reply));
      } else {
        // A failed launch has already recorded its result, so the return value is not needed.
        launch(transfer);
      }
    }
  }
};

// These members are defined here because the header only declares State, and destroying the
// unique_ptr needs the complete type.
HttpTransfers::HttpTransfers(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpTransfers::HttpTransfers(HttpTransfers&&) noexcept = default;
HttpTransfers& HttpTransfers::operator=(HttpTransfers&&) noexcept = default;
HttpTransfers::~HttpTransfers() = default;

Result<HttpTransfers, std::string> HttpTransfers::create(HttpClientOptions options,
                                                         std::size_t per_host) {
  if (!curl_ready()) return std::unexpected(std::string("libcurl could not be initialised"));
  auto state = std::make_unique<State>();
  state->multi.reset(curl_multi_init());
  if (!state->multi) return std::unexpected(std::string("libcurl gave no handle"));
  state->options = std::move(options);
  // With zero, has_room_for() would refuse every allowed address, and libcurl would read the
  // connection limit as no limit.
  state->per_host = std::max<std::size_t>(per_host, 1);
  CURLM* multi = state->multi.get();
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(state->per_host));
  return HttpTransfers(std::move(state));
}

// With `per_host` at 6, a host with five counted requests has room and one with six has none.
// start() does not check this itself.
bool HttpTransfers::has_room_for(std::string_view url) const {
  auto origin = allowed_request_origin(url, state_->options.local_access);
  if (!origin) return true;
  const auto counted = state_->running_per_host.find(host_key(*origin));
  return counted == state_->running_per_host.end() || counted->second < state_->per_host;
}

HttpTransfers::Id HttpTransfers::start(std::string_view url, const BodyStream& stream,
                                       std::optional<std::size_t> max_reply_bytes) {
  State& state = *state_;
  // Ids begin at 1, and a refused request uses one up too, so the caller can match its failure in
  // wait().
  const Id id = ++state.last_id;
  auto course = begin_course(state.options, url, false, {}, std::nullopt);
  if (!course) {
    state.finished.push_back(Finished{id, failure_of(course)});
    return id;
  }
  auto transfer = std::make_unique<State::Transfer>();
  transfer->id = id;
  // Must come before the course is moved from.
  transfer->host = host_key(course->origin);
  transfer->course = std::move(*course);
  transfer->stream = &stream;
  transfer->limit = max_reply_bytes.value_or(state.options.max_reply_bytes);
  transfer->easy = state.take_handle();
  // Raised before the handle is checked, since end() lowers it on each path that follows.
  ++state.running_per_host[transfer->host];
  if (!transfer->easy) {
    state.end(*transfer, std::unexpected(HttpFailure{.text = "libcurl gave no handle"}));
    return id;
  }
  state.launch(transfer);
  return id;
}

// Includes requests that failed inside start() and still wait to be handed back.
std::size_t HttpTransfers::unfinished() const {
  return state_->running.size() + state_->finished.size();
}

std::vector<HttpTransfers::Finished> HttpTransfers::wait(std::chrono::milliseconds longest) {
  State& state = *state_;
  CURLM* multi = state.multi.get();
  int active = 0;
  curl_multi_perform(multi, &active);
  state.collect();
  // Sleeps only when there is nothing to hand back and something to wait for. There is a single
  // poll, which any socket activity ends, so the result may be empty before `longest` has passed;
  // unfinished() tells whether to call again.
  if (state.finished.empty() && !state.running.empty() && longest.count() > 0) {
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(longest.count()), nullptr);
    curl_multi_perform(multi, &active);
    state.collect();
  }
  return std::exchange(state.finished, {});
}

}  // namespace tovanel
