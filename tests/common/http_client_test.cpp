// The backend client's transport: which addresses it reaches, how it follows
// redirects, what it sends and how much it takes back.
#include "common/http_client.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/http_transfers.hpp"
#include "fakes/connection_counter.hpp"
#include "fakes/fake_backend.hpp"
#include "fakes/fake_object_store.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::FakeObjectStore;

// A stream that keeps what arrives.
struct Collected {
  std::string body;
  // The chunk callback points at this very object, so a Collected must stay where it is while a
  // transfer uses its stream. The announced length is ignored.
  BodyStream stream{.start = [](std::optional<std::uint64_t>) {},
                    .chunk =
                        [this](std::span<const char> bytes) {
                          body.append(bytes.data(), bytes.size());
                          return true;
                        }};
};

// Runs `urls` through `transfers`, each starting once its host has room, in
// order; the outcomes by the index of their address.
struct TransferRun {
  // Both maps use the position in `urls` as key. `bodies` holds what came through the stream,
  // whereas a result's own body holds what the client kept for itself.
  std::map<std::size_t, Result<HttpResponse, HttpFailure>> results;
  std::map<std::size_t, std::string> bodies;
};
// Transfers finish in any order, so the ids are mapped back to positions. An address whose host is
// full makes the loop settle finished transfers until there is room, which keeps the starts in the
// order of `urls`.
TransferRun run_transfers(HttpTransfers& transfers, const std::vector<std::string>& urls) {
  // Held by pointer because growing the vector would otherwise move the sinks, and their callbacks
  // would point at the old places.
  std::vector<std::unique_ptr<Collected>> sinks;
  std::map<HttpTransfers::Id, std::size_t> index_of;
  TransferRun run;
  // One wait may bring back several finished transfers or none, so the callers repeat it until
  // their own condition holds. The body is read only now, when the transfer is over.
  const auto settle = [&] {
    for (auto& done : transfers.wait(1s)) {
      const std::size_t i = index_of.at(done.id);
      run.results.emplace(i, std::move(done.result));
      run.bodies[i] = sinks[i]->body;
    }
  };
  for (std::size_t i = 0; i < urls.size(); ++i) {
    while (!transfers.has_room_for(urls[i])) settle();
    sinks.push_back(std::make_unique<Collected>());
    // The id is recorded before the next wait(), the only place where finished transfers are
    // taken, so the lookup in settle() finds it.
    index_of[transfers.start(urls[i], sinks.back()->stream)] = i;
  }
  while (transfers.unfinished() > 0) settle();
  return run;
}

HttpClient client(std::chrono::milliseconds total = 10s) {
  return HttpClient::create({.total_timeout = total}).value();
}

TEST(HttpTransport, OnlyHttpsOrLoopbackHttpIsReached) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases{{"https://api.example.com/x", true},
                                {"http://127.0.0.1:9/x", true},
                                {"http://127.8.9.10/x", true},
                                {"http://[::1]:9/x", true},
                                {"http://LOCALHOST:9/x", true},
                                {"http://example.invalid/x", false},
                                {"http://10.0.0.1/x", false},
                                {"http://[::2]/x", false},
                                {"ftp://127.0.0.1/x", false},
                                {"file:///etc/passwd", false},
                                {"/api/auth/login", false},
                                {"https://api.example.com /x", false},
                                {"http://127.0.0.1.example.com/", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(allowed_request_origin(c.url).has_value(), c.allowed) << c.url;
  }
}

TEST(HttpTransport, PlainHttpElsewhereIsRefusedBeforeConnecting) {
  // The .invalid domain is reserved and never resolves, so an attempted connection would fail with
  // a lookup error and not with the text expected below.
  auto http = client();
  const auto reply = http.get("http://example.invalid/api/desktop/groups", "secret-token");
  ASSERT_FALSE(reply);
  // Our own refusal, not a failed name lookup: nothing was tried.
  EXPECT_EQ(reply.error().text,
            "refused to connect to example.invalid over http: only https, or http to this "
            "machine, is allowed");
}

// No authority file is given to this client, so the server's self-signed certificate has nothing
// to vouch for it.
TEST(HttpTransport, AnUntrustedCertificateIsRefused) {
  FakeBackend tls(FakeBackend::Transport::SelfSignedTls);
  tls.set_json("/ping", 200, "{}");
  auto http = client();
  const auto reply = http.get(tls.url() + "/ping", "secret-token");
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().text.find("certificate"), std::string::npos) << reply.error().text;
  // The error text may end up in front of a user or in a log, so it must not carry the token.
  EXPECT_EQ(reply.error().text.find("secret-token"), std::string::npos);
}

TEST(HttpTransport, SendsJsonWithTheBearerAndReadsStatusTypeAndBody) {
  FakeBackend backend;
  // An unusual status and a body that is not JSON show that such a reply is handed over as it is
  // and does not count as a failed request.
  backend.set_reply("/api/auth/login",
                    {.status = 418, .body = "short and stout", .content_type = "text/plain"});
  auto http = client();
  const auto reply = http.post_json(backend.url() + "/api/auth/login", R"({"a":1})", "tok");
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 418);
  EXPECT_EQ(reply->body, "short and stout");
  // Only the beginning is compared, which leaves room for parameters such as a character set after
  // the type.
  EXPECT_EQ(reply->content_type.rfind("text/plain", 0), 0u);
  const auto seen = backend.requests_to("/api/auth/login");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");

  // The same client serves a second request; without a token there is no header.
  ASSERT_TRUE(http.get(backend.url() + "/api/auth/login"));
  const auto again = backend.requests_to("/api/auth/login");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].method, "GET");
  EXPECT_EQ(again[1].header("Authorization"), std::nullopt);
}

// The request passes two redirects: /start leads to /same on the same server, where the token is
// still sent, and /same leads to another port, where it must be gone. The request itself goes
// through either way.
TEST(HttpTransport, TheBearerFollowsRedirectsOnlyWithinItsOrigin) {
  FakeBackend first;
  FakeBackend other;
  first.set_reply("/start", {.status = 302, .headers = {{"Location", "/same"}}});
  first.set_reply("/same", {.status = 307, .headers = {{"Location", other.url() + "/moved"}}});
  other.set_json("/moved", 200, R"({"ok":true})");

  // The second server is a different loopback origin over plain http, which the rule for the
  // requested origin alone would refuse; only EveryHop lets the chain reach its end.
  auto http =
      HttpClient::create({.total_timeout = 10s, .local_access = LocalAccess::EveryHop}).value();
  const auto reply = http.get(first.url() + "/start", "tok");
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"ok":true})");
  ASSERT_EQ(first.requests_to("/same").size(), 1u);
  EXPECT_EQ(first.requests_to("/same")[0].header("Authorization"), "Bearer tok");
  ASSERT_EQ(other.requests_to("/moved").size(), 1u);
  EXPECT_EQ(other.requests_to("/moved")[0].header("Authorization"), std::nullopt)
      << "another port is another origin";
}

// Each redirect target goes through the same check as an address asked for directly, and the
// default limit is 10 redirects. The chain of 10 has its last redirect at number 9 and its answer
// at number 10; the chain of 11 needs one step more and fails.
TEST(HttpTransport, RedirectsAreCheckedAndCounted) {
  FakeBackend backend;
  backend.set_reply("/out", {.status = 301, .headers = {{"Location", "http://example.invalid/"}}});
  // Chains that end after 10 and after 11 redirects.
  for (const int length : {10, 11}) {
    // The length is part of the path, so the two chains on one server do not run into each other.
    const std::string chain = "/chain" + std::to_string(length) + "-";
    for (int i = 0; i < length; ++i) {
      backend.set_reply(chain + std::to_string(i),
                        {.status = 308, .headers = {{"Location", chain + std::to_string(i + 1)}}});
    }
    backend.set_json(chain + std::to_string(length), 200, "end");
  }
  backend.set_reply("/post", {.status = 303, .headers = {{"Location", "/after"}}});
  backend.set_json("/after", 200, "{}");
  auto http = client();

  const auto out = http.get(backend.url() + "/out");
  ASSERT_FALSE(out);
  // The prefix tells a refused redirect from a refusal of the address the caller gave.
  EXPECT_EQ(out.error().text.rfind("redirect refused: refused to connect to example.invalid", 0),
            0u)
      << out.error().text;

  const auto ten = http.get(backend.url() + "/chain10-0");
  ASSERT_TRUE(ten) << ten.error().text;
  EXPECT_EQ(ten->body, "end");
  const auto eleven = http.get(backend.url() + "/chain11-0");
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().text, "more than 10 redirects");

  // A 303 turns the POST into a GET without its body.
  ASSERT_TRUE(http.post_json(backend.url() + "/post", R"({"x":1})"));
  // Asserted first, because the lines below index into the list.
  ASSERT_EQ(backend.requests_to("/after").size(), 1u);
  EXPECT_EQ(backend.requests_to("/after")[0].method, "GET");
  EXPECT_EQ(backend.requests_to("/after")[0].body, "");
}

// The same boundary as for the default limit, moved to 5 by the option: five redirects arrive, the
// sixth is not followed.
TEST(HttpTransport, TheUserAgentAndTheRedirectLimitAreOptions) {
  FakeBackend backend;
  // Chains that end after 5 and after 6 redirects.
  for (const int length : {5, 6}) {
    const std::string chain = "/chain" + std::to_string(length) + "-";
    for (int i = 0; i < length; ++i) {
      backend.set_reply(chain + std::to_string(i),
                        {.status = 302, .headers = {{"Location", chain + std::to_string(i + 1)}}});
    }
    backend.set_json(chain + std::to_string(length), 200, "end");
  }
  auto http =
      HttpClient::create({.total_timeout = 10s, .user_agent = "Agent/1", .max_redirects = 5})
          .value();
  const auto five = http.get(backend.url() + "/chain5-0");
  ASSERT_TRUE(five) << five.error().text;
  EXPECT_EQ(five->body, "end");
  const auto six = http.get(backend.url() + "/chain6-0");
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().text, "more than 5 redirects");
  // The address behind the sixth redirect was never asked for, so the limit stops the request and
  // does not merely discard its reply.
  EXPECT_TRUE(backend.requests_to("/chain6-6").empty());
  // Every hop carries the agent.
  const auto hops = backend.requests();
  // The chain of 5 takes 5 redirects and an answer, 6 requests. The chain of 6 stops after its
  // sixth redirecting reply, which makes another 6.
  ASSERT_EQ(hops.size(), 12u);
  for (const auto& hop : hops) EXPECT_EQ(hop.header("User-Agent"), "Agent/1") << hop.path;

  // Without one, libcurl's own is not sent either.
  ASSERT_TRUE(client().get(backend.url() + "/chain5-5"));
  // Asking for /chain5-5 gets the final answer at once, so the last request recorded is the one
  // from the client without an agent.
  EXPECT_EQ(backend.requests().back().header("User-Agent"), std::nullopt);
}

// The limit given to one fetch applies to that call only: 1001 bytes fail against 1000, and the
// next fetch on the same client gets them all under its own 5000.
TEST(HttpTransport, OneFetchMayNarrowTheSizeLimit) {
  FakeBackend backend;
  backend.set_json("/body", 200, std::string(1001, 'a'));
  auto http = HttpClient::create({.total_timeout = 10s, .max_reply_bytes = 5000}).value();
  const auto narrowed = http.fetch(backend.url() + "/body", 1000);
  ASSERT_FALSE(narrowed);
  EXPECT_EQ(narrowed.error().text, "the reply is larger than 1000 bytes");
  EXPECT_TRUE(narrowed.error().while_reading_body);
  const auto whole = http.fetch(backend.url() + "/body");
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->body.size(), 1001u);
}

// The limit is inclusive: a body of exactly kMaxReplyBytes arrives, and one byte more fails. The
// message gives this limit in MiB, whereas limits such as 1000 are given in bytes.
TEST(HttpTransport, RepliesAreCappedAt16MiB) {
  FakeBackend backend;
  backend.set_json("/fits", 200, std::string(kMaxReplyBytes, 'a'));
  backend.set_json("/too-large", 200, std::string(kMaxReplyBytes + 1, 'a'));
  // A longer limit than usual, since two bodies of this size pass through a test server.
  auto http = client(60s);
  const auto fits = http.get(backend.url() + "/fits");
  ASSERT_TRUE(fits) << fits.error().text;
  EXPECT_EQ(fits->body.size(), kMaxReplyBytes);
  const auto too_large = http.get(backend.url() + "/too-large");
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().text, "the reply is larger than 16 MiB");
}

TEST(HttpTransport, TheSizeLimitIsAnOptionAndFetchTellsBodyFailures) {
  FakeBackend backend;
  backend.set_json("/fits", 200, std::string(1000, 'a'));
  backend.set_json("/too-large", 200, std::string(1001, 'a'));
  backend.set_json("/refused-and-large", 404, std::string(1001, 'a'));
  // A failure carries the status and whether it happened while reading the body, so a caller can
  // tell a reply that was too long from a request that never got one.
  auto http = HttpClient::create({.total_timeout = 10s, .max_reply_bytes = 1000}).value();
  const auto fits = http.fetch(backend.url() + "/fits");
  ASSERT_TRUE(fits) << fits.error().text;
  EXPECT_EQ(fits->body.size(), 1000u);

  const auto too_large = http.fetch(backend.url() + "/too-large");
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().text, "the reply is larger than 1000 bytes");
  EXPECT_TRUE(too_large.error().while_reading_body);
  EXPECT_EQ(too_large.error().status, 200);
  // The wrapper for plain requests reports the same text as fetch() does.
  EXPECT_EQ(http.get(backend.url() + "/too-large").error().text,
            "the reply is larger than 1000 bytes");

  // The size limit also holds for replies with an error status, and the 404 survives in the
  // failure although the body was given up.
  const auto refused = http.fetch(backend.url() + "/refused-and-large");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().while_reading_body);
  EXPECT_EQ(refused.error().status, 404);

  // Refused before connecting, as plain http to another machine; with no reply there is no status,
  // which is reported as 0.
  const auto unreachable = http.fetch("http://example.test/x");
  ASSERT_FALSE(unreachable);
  EXPECT_FALSE(unreachable.error().while_reading_body);
  EXPECT_FALSE(unreachable.error().timed_out);
  EXPECT_EQ(unreachable.error().status, 0);

  // The option can raise the limit as well as lower it: a body one byte over the default fits into
  // twice the default.
  auto wide = HttpClient::create({.total_timeout = 60s, .max_reply_bytes = kMaxReplyBytes * 2});
  ASSERT_TRUE(wide);
  backend.set_json("/over-default", 200, std::string(kMaxReplyBytes + 1, 'a'));
  const auto over_default = wide->get(backend.url() + "/over-default");
  ASSERT_TRUE(over_default) << over_default.error().text;
  EXPECT_EQ(over_default->body.size(), kMaxReplyBytes + 1);
}

// The backend keeps the request without answering, so only the client's own limit can end it.
TEST(HttpTransport, TheTotalTimeLimitEndsAWait) {
  FakeBackend backend;
  backend.hold("/slow");
  auto http = client(300ms);
  const auto reply = http.get(backend.url() + "/slow");
  // Released before the first assertion, since a failing ASSERT leaves the test at once and the
  // held request would stay held.
  backend.release("/slow");
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().text.find("timed out"), std::string::npos) << reply.error().text;
  EXPECT_TRUE(reply.error().timed_out);
}

// Five routes to a server are tried under each of the three rules. Take the redirect to another
// port: Never refuses the first server already, RequestedOrigin accepts the first server but not
// the second, and EveryHop accepts both. A redirect from https down to plain http fails under
// RequestedOrigin too, because the origin asked for was the https one.
TEST(HttpTransport, PlainHttpToThisMachineGoesOnlyWhereTheClientsRuleAllows) {
  FakeBackend tls(FakeBackend::Transport::SelfSignedTls);
  FakeBackend first;
  FakeBackend second;
  tls.set_json("/ping", 200, "{}");
  tls.set_reply("/to-http", {.status = 302, .headers = {{"Location", first.url() + "/ping"}}});
  first.set_json("/ping", 200, "{}");
  first.set_reply("/to-same", {.status = 302, .headers = {{"Location", "/ping"}}});
  first.set_reply("/to-other", {.status = 307, .headers = {{"Location", second.url() + "/ping"}}});
  second.set_json("/ping", 200, "{}");
  testing::TempDir temp;
  // A self-signed certificate is its own authority, so handing it over as the authority file makes
  // the https server acceptable.
  testing::write_file(temp.path() / "ca.pem", tls.certificate_pem());

  struct Case {
    const char* name;
    std::string url;
    FakeBackend* target;  // the server that answers /ping when the request is allowed
    // The expected outcome under each rule, in the order in which the loop below pairs them.
    bool never, requested_origin, any_loopback;
  };
  const std::vector<Case> cases{
      {"https", tls.url() + "/ping", &tls, true, true, true},
      {"plain http to this machine", first.url() + "/ping", &first, false, true, true},
      {"a redirect within that origin", first.url() + "/to-same", &first, false, true, true},
      {"a redirect to another port", first.url() + "/to-other", &second, false, false, true},
      {"a redirect from https to plain http", tls.url() + "/to-http", &first, false, false, true},
  };
  for (const auto& c : cases) {
    for (const auto& [rule, allowed] : {std::pair{LocalAccess::Never, c.never},
                                        std::pair{LocalAccess::RequestedOrigin, c.requested_origin},
                                        std::pair{LocalAccess::EveryHop, c.any_loopback}}) {
      SCOPED_TRACE(std::string(c.name) + ", rule " + std::to_string(static_cast<int>(rule)));
      // The servers and their request lists are shared by all rows and rules, so only the growth
      // during this one request can be checked.
      const auto before = c.target->requests_to("/ping").size();
      // The https server stands for a configured origin: plain http is in question here.
      auto http = HttpClient::create({.total_timeout = 10s,
                                      .ca_file = temp.path() / "ca.pem",
                                      .local_access = rule,
                                      .configured_origins = {url_origin(tls.url()).value()}})
                      .value();
      const auto reply = http.get(c.url);
      EXPECT_EQ(reply.has_value(), allowed) << (reply ? "" : reply.error().text);
      // A refused hop is refused before anything is sent to it.
      EXPECT_EQ(c.target->requests_to("/ping").size(), before + (allowed ? 1 : 0));
    }
  }
}

// With the rule Never, plain http is refused both when asked for directly and when an https reply
// redirects to it. The https server stays reachable only because its origin is configured and its
// certificate was given as the authority.
TEST(HttpTransport, AGivenAuthorityIsTrustedAndNoPlainHttpRefusesLoopbackHttp) {
  FakeBackend tls(FakeBackend::Transport::SelfSignedTls);
  FakeBackend plain;
  tls.set_json("/ping", 200, "{}");
  tls.set_reply("/to-http", {.status = 302, .headers = {{"Location", plain.url() + "/ping"}}});
  plain.set_json("/ping", 200, "{}");
  testing::TempDir temp;
  testing::write_file(temp.path() / "ca.pem", tls.certificate_pem());
  auto strict = HttpClient::create({.total_timeout = 10s,
                                    .ca_file = temp.path() / "ca.pem",
                                    .local_access = LocalAccess::Never,
                                    .configured_origins = {url_origin(tls.url()).value()}})
                    .value();
  const auto trusted = strict.get(tls.url() + "/ping");
  ASSERT_TRUE(trusted) << trusted.error().text;
  EXPECT_EQ(trusted->status, 200);
  for (const auto& url : {plain.url() + "/ping", tls.url() + "/to-http"}) {
    const auto refused = strict.get(url);
    ASSERT_FALSE(refused) << url;
    // This wording differs from that of the laxer rule, which mentions http to this machine as
    // allowed.
    EXPECT_NE(refused.error().text.find("only https is allowed"), std::string::npos)
        << refused.error().text;
  }
  // Neither the direct request nor the redirected one got as far as the plain server.
  EXPECT_TRUE(plain.requests().empty());
}

// Every way an address from a reply may name this machine over https: written
// as a loopback, unspecified or link-local address in any spelling the URL
// parser reads, or as a name that resolves to one.
std::vector<std::string> this_machine_spellings(int port) {
  // The port belongs to a listener that counts connections, so a spelling that slips through leads
  // to a place where it is noticed.
  const std::string p = ":" + std::to_string(port);
  std::vector<std::string> hosts{"127.0.0.1",
                                 "127.1",
                                 "127.0.1",
                                 "0x7f.1",
                                 "0x7f.0.0.1",
                                 "0x7f000001",
                                 "2130706433",
                                 "0177.0.0.1",
                                 "017700000001",
                                 "127.000.000.001",
                                 "%31%32%37.0.0.1",
                                 "127.0.0.2",
                                 "127.255.255.254",
                                 "localhost",
                                 "LOCALHOST",
                                 "localhost.",
                                 "a.localhost",
                                 "[::1]",
                                 "[0:0:0:0:0:0:0:1]",
                                 "[0::1]",
                                 "[::ffff:127.0.0.1]",
                                 "[::ffff:7f00:1]",
                                 "[::127.0.0.1]",
                                 "0.0.0.0",
                                 "0",
                                 "0x0",
                                 "[::]",
                                 "[::0]",
                                 "[::ffff:0.0.0.0]",
                                 "169.254.169.254",
                                 "169.254.0.1",
                                 "[fe80::1]",
                                 "[FE80::1]",
                                 "[febf::1]",
                                 "[fe80::1%25lo]",
                                 "[::ffff:169.254.169.254]"};
  std::vector<std::string> urls;
  for (const auto& host : hosts) urls.push_back("https://" + host + p + "/x");
  return urls;
}

// Addresses taken from replies are tried by direct request, by redirect and as side-by-side
// transfers, and each time the client has to refuse by itself. The connection counter then
// confirms that no attempt was made at all.
TEST(HttpTransport, AddressesFromRepliesNeverReachThisMachineOverHttpsInAnySpelling) {
  testing::ConnectionCounter local;
  const auto urls = this_machine_spellings(local.port());
  // The https server stands for the configured origin (the store's, the
  // update channel's, the backend's) whose replies name those addresses.
  FakeBackend configured(FakeBackend::Transport::SelfSignedTls);
  testing::TempDir temp;
  testing::write_file(temp.path() / "ca.pem", configured.certificate_pem());
  // One redirect per spelling, numbered like the list, so the loops below can find the one that
  // belongs to an address.
  for (std::size_t i = 0; i < urls.size(); ++i) {
    configured.set_reply("/to/" + std::to_string(i),
                         {.status = 302, .headers = {{"Location", urls[i]}}});
  }
  // This client may reach the local https server only because its origin is configured; everything
  // else on this machine is closed to it.
  const HttpClientOptions from_replies{
      .total_timeout = 10s,
      .ca_file = temp.path() / "ca.pem",
      .local_access = LocalAccess::Never,
      .configured_origins = {url_origin(configured.url()).value()}};
  // The second client differs in how it reaches the same server: no origin is configured, and the
  // server is allowed as the origin requested. That permission must not extend to the places it
  // redirects to.
  HttpClientOptions backend = from_replies;
  backend.local_access = LocalAccess::RequestedOrigin;
  backend.configured_origins.clear();
  auto replies = HttpClient::create(from_replies).value();
  auto backend_client = HttpClient::create(backend).value();

  for (std::size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    const std::string redirect = configured.url() + "/to/" + std::to_string(i);
    // Asked for directly (a search result, a stored object's address), and
    // redirected to by the configured store or by the backend.
    for (const auto& reply :
         {replies.get(urls[i]), replies.get(redirect), backend_client.get(redirect)}) {
      // A stop here ends the whole test, and the trace names the spelling that got through.
      ASSERT_FALSE(reply);
      // Our refusal, not a failed connection.
      EXPECT_NE(reply.error().text.find("may not reach this machine"), std::string::npos)
          << reply.error().text;
    }
  }
  // The photo downloads run side by side under the same rule.
  auto transfers = HttpTransfers::create(from_replies).value();
  // Every address is refused, yet each one must still come back as a finished transfer with its
  // own error, or at() would throw.
  const auto together = run_transfers(transfers, urls);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    ASSERT_FALSE(together.results.at(i)) << urls[i];
    EXPECT_NE(together.results.at(i).error().text.find("may not reach this machine"),
              std::string::npos)
        << urls[i] << ": " << together.results.at(i).error().text;
  }
  EXPECT_EQ(local.count(), 0);

  // The counter counts: a test's client, which may reach this machine, gets there.
  auto tests =
      HttpClient::create({.total_timeout = 10s, .local_access = LocalAccess::EveryHop}).value();
  // The request still fails, for there is no proper https server behind the counter, but the
  // connection itself is made and counted.
  EXPECT_FALSE(tests.get(urls.front()));  // 127.0.0.1
  EXPECT_EQ(local.count(), 1);
  // A name, not a literal address, so this also shows that names under localhost lead to the
  // counter on this machine. One name may cause more than one connection, hence "at least" in the
  // last check.
  const auto by_name = std::ranges::find_if(
      urls, [](const std::string& url) { return url.starts_with("https://a.localhost:"); });
  ASSERT_NE(by_name, urls.end());
  EXPECT_FALSE(tests.get(*by_name));
  EXPECT_GE(local.count(), 2);
}

// The counterpart of the refusals above: the strict rules must not shut out the server the client
// was set up for, neither directly nor through a redirect within it.
TEST(HttpTransport, TheConfiguredOriginAndTheBackendsOwnStayReachable) {
  FakeBackend configured(FakeBackend::Transport::SelfSignedTls);
  FakeBackend other(FakeBackend::Transport::SelfSignedTls);
  configured.set_json("/ping", 200, "{}");
  configured.set_reply("/to-self", {.status = 302, .headers = {{"Location", "/ping"}}});
  other.set_json("/ping", 200, "{}");
  testing::TempDir temp;
  // One authority for both: each made its own certificate.
  testing::write_file(temp.path() / "ca.pem",
                      configured.certificate_pem() + other.certificate_pem());
  const auto ca = temp.path() / "ca.pem";
  auto store = HttpClient::create({.total_timeout = 10s,
                                   .ca_file = ca,
                                   .local_access = LocalAccess::Never,
                                   .configured_origins = {url_origin(configured.url()).value()}})
                   .value();
  // This client names no configured origin and keeps the default rule, under which the origin that
  // was asked for is reachable even on this machine.
  auto backend = HttpClient::create({.total_timeout = 10s, .ca_file = ca}).value();
  // The loop goes over pointers so that both passes use the clients themselves and not copies.
  for (auto* client : {&store, &backend}) {
    const auto direct = client->get(configured.url() + "/ping");
    ASSERT_TRUE(direct) << direct.error().text;
    const auto within = client->get(configured.url() + "/to-self");
    ASSERT_TRUE(within) << within.error().text;
  }
  // Another local origin is one the configuration did not name.
  EXPECT_FALSE(store.get(other.url() + "/ping"));
  EXPECT_TRUE(other.requests().empty());
  // Two clients, each with one direct request and one that came by way of /to-self, make 4.
  EXPECT_EQ(configured.requests_to("/ping").size(), 4u);
}

// The body goes to the caller's stream and not into the reply, and the client's size limit applies
// to it. Only a successful reply is streamed; another status leaves the stream untouched and keeps
// its body, so the caller can read the reason.
TEST(HttpTransport, AStreamedBodyArrivesInChunksUpToItsOwnCap) {
  FakeBackend backend;
  const std::string body(300'000, 'b');
  backend.set_reply("/package", {.body = body, .content_type = "application/gzip"});
  backend.set_json("/missing", 404, R"({"message":"gone"})");
  // The callbacks refer to the string and the length of the caller, which both have to outlive the
  // request.
  const auto stream_into = [](std::string& into, std::optional<std::uint64_t>& length) {
    return BodyStream{.start = [&length](std::optional<std::uint64_t> l) { length = l; },
                      .chunk =
                          [&into](std::span<const char> bytes) {
                            into.append(bytes.data(), bytes.size());
                            return true;
                          }};
  };
  // The limit equals the length of the body exactly, so this request also proves that the limit is
  // inclusive.
  auto http = HttpClient::create({.total_timeout = 10s, .max_reply_bytes = 300'000}).value();
  std::string received;
  std::optional<std::uint64_t> length;
  const auto streamed =
      http.get_streamed(backend.url() + "/package", stream_into(received, length));
  ASSERT_TRUE(streamed) << streamed.error().text;
  EXPECT_EQ(streamed->status, 200);
  EXPECT_TRUE(streamed->body.empty());
  EXPECT_EQ(received, body);
  // The length was announced through the start callback and matches what then arrived.
  EXPECT_EQ(length, body.size());

  // Another status keeps its body and streams nothing.
  std::string nothing;
  std::optional<std::uint64_t> no_length;
  const auto missing =
      http.get_streamed(backend.url() + "/missing", stream_into(nothing, no_length));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, R"({"message":"gone"})");
  EXPECT_TRUE(nothing.empty());
  // A long refusal is kept only in part, and is no failure of its own.
  backend.set_json("/refused-at-length", 503, std::string(kMaxStreamedRefusalBytes + 50'000, 'r'));
  const auto long_refusal =
      http.get_streamed(backend.url() + "/refused-at-length", stream_into(nothing, no_length));
  ASSERT_TRUE(long_refusal) << long_refusal.error().text;
  EXPECT_EQ(long_refusal->status, 503);
  // Exactly the first kMaxStreamedRefusalBytes are kept and the 50,000 beyond them are dropped,
  // while the request still succeeds with its status.
  EXPECT_EQ(long_refusal->body, std::string(kMaxStreamedRefusalBytes, 'r'));
  EXPECT_TRUE(nothing.empty());

  // One byte less than the body turns the same download into a failure. How much had reached the
  // stream by then is left unchecked, so a caller should not rely on it.
  auto small = HttpClient::create({.total_timeout = 10s, .max_reply_bytes = 299'999}).value();
  std::string cut;
  const auto too_large = small.get_streamed(backend.url() + "/package", stream_into(cut, length));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().text, "the reply is larger than 299999 bytes");
}

// Nine requests go to one host with limits of 1, 3 and the default. The fake store keeps its
// connections open, so both the number at once and the reuse of connections can be observed.
TEST(HttpTransfers, AtMostTheGivenNumberToAHostAtOnceOverKeptConnections) {
  FakeObjectStore store("photos", std::nullopt, {.keep_alive = true});
  std::vector<std::string> urls;
  for (int i = 0; i < 9; ++i) {
    const std::string key = "k" + std::to_string(i);
    store.put(key, {.body = "body " + key});
    urls.push_back(store.url() + "/photos/" + key);
  }
  for (const std::size_t per_host : {std::size_t{1}, std::size_t{3}, kTransfersPerHost}) {
    // The store serves all three rounds, and requests left from the round before would spoil the
    // count of connections.
    store.clear_requests();
    store.gather(per_host);
    auto transfers = HttpTransfers::create({.total_timeout = 10s}, per_host).value();
    const TransferRun run = run_transfers(transfers, urls);
    ASSERT_EQ(run.results.size(), urls.size()) << per_host;
    for (std::size_t i = 0; i < urls.size(); ++i) {
      ASSERT_TRUE(run.results.at(i)) << run.results.at(i).error().text;
      EXPECT_EQ(run.results.at(i)->status, 200);
      // As with a single streamed download, the reply's own body stays empty and the bytes are
      // found in the sink.
      EXPECT_TRUE(run.results.at(i)->body.empty());
      EXPECT_EQ(run.bodies.at(i), "body k" + std::to_string(i));
    }
    // Equality checks both directions: the limit is never exceeded, and it is also fully used.
    EXPECT_EQ(store.most_at_once(), per_host);
    // Each open connection has its own client port, so the number of distinct ports is the number
    // of connections used.
    std::set<int> connections;
    for (const auto& request : store.requests()) connections.insert(request.client_port);
    EXPECT_LE(connections.size(), per_host) << "connections are kept for the next requests";
  }
}

// With room for one transfer per host, the held request fills its host. The same server under the
// name localhost counts as a different host and still has room.
TEST(HttpTransfers, EachHostHasItsOwnRoom) {
  FakeObjectStore store("photos", std::nullopt, {.keep_alive = true});
  store.put("slow", {.body = "slow"});
  store.hold("slow");
  auto transfers = HttpTransfers::create({.total_timeout = 120s}, 1).value();
  Collected slow;
  transfers.start(store.url() + "/photos/slow", slow.stream);
  EXPECT_FALSE(transfers.has_room_for(store.url() + "/photos/other"));
  EXPECT_TRUE(transfers.has_room_for("http://localhost:" + std::to_string(store.port()) + "/x"));
  // A refused address takes up no connection, so making it wait for room would serve no purpose.
  EXPECT_TRUE(transfers.has_room_for("http://example.invalid/x")) << "it will be refused at once";
  store.release("slow");
  while (transfers.unfinished() > 0) (void)transfers.wait(1s);
  EXPECT_EQ(slow.body, "slow");
  // Finishing the transfer gives its place back.
  EXPECT_TRUE(transfers.has_room_for(store.url() + "/photos/other"));
}

// Runs the same addresses side by side and one at a time with the same options, and expects equal
// outcomes: redirects, refusals, an error status, a body over the limit and a reply that breaks
// off. The order of the list matters, since the last checks pick results by position.
TEST(HttpTransfers, EndLikeTheClientsFetch) {
  FakeBackend backend;
  backend.set_reply("/moved", {.status = 302, .headers = {{"Location", "/here"}}});
  backend.set_reply("/here", {.body = "arrived", .content_type = "image/png"});
  backend.set_reply("/out", {.status = 301, .headers = {{"Location", "http://example.invalid/"}}});
  // The paths /loop0 to /loop10 redirect 11 times, one more than the default limit.
  for (int i = 0; i < 11; ++i) {
    backend.set_reply("/loop" + std::to_string(i),
                      {.status = 308, .headers = {{"Location", "/loop" + std::to_string(i + 1)}}});
  }
  backend.set_json("/missing", 404, R"({"message":"gone"})");
  backend.set_json("/large", 200, std::string(2001, 'a'));
  backend.set_reply("/cut", {.body = std::string(5000, 'c'), .cut_off_after = std::size_t{100}});
  const std::vector<std::string> urls{
      backend.url() + "/moved",   backend.url() + "/out",   backend.url() + "/loop0",
      backend.url() + "/missing", backend.url() + "/large", backend.url() + "/cut",
      "http://example.invalid/x", "ftp://127.0.0.1/x",
  };
  const HttpClientOptions options{.total_timeout = 10s, .max_reply_bytes = 2000};
  auto transfers = HttpTransfers::create(options).value();
  const TransferRun together = run_transfers(transfers, urls);
  auto client = HttpClient::create(options).value();
  for (std::size_t i = 0; i < urls.size(); ++i) {
    Collected alone;
    // No narrower limit is given for the single fetch, so both sides work with the 2000 bytes of
    // the shared options.
    const auto expected = client.fetch(urls[i], alone.stream, std::nullopt);
    const auto& got = together.results.at(i);
    ASSERT_EQ(got.has_value(), expected.has_value()) << urls[i];
    if (expected) {
      EXPECT_EQ(got->status, expected->status) << urls[i];
      EXPECT_EQ(got->body, expected->body) << urls[i];
      EXPECT_EQ(got->content_type, expected->content_type) << urls[i];
    } else {
      // Failures must agree in text, in phase and in status, so a caller can handle both ways of
      // fetching with the same code.
      EXPECT_EQ(got.error().text, expected.error().text) << urls[i];
      EXPECT_EQ(got.error().while_reading_body, expected.error().while_reading_body) << urls[i];
      EXPECT_EQ(got.error().status, expected.error().status) << urls[i];
    }
    EXPECT_EQ(together.bodies.at(i), alone.body) << urls[i];
  }
  // Fixed values for some of the results, because comparing the two sides alone would also pass if
  // both were wrong in the same way.
  EXPECT_EQ(together.bodies.at(0), "arrived");
  EXPECT_EQ(together.results.at(3)->body, R"({"message":"gone"})");
  EXPECT_EQ(together.results.at(4).error().text, "the reply is larger than 2000 bytes");
  EXPECT_EQ(together.results.at(2).error().text, "more than 10 redirects");
}

TEST(HttpTransfers, OneRequestOverItsTimeDoesNotHoldTheOthers) {
  FakeBackend backend;
  backend.hold("/slow");
  backend.set_json("/quick", 200, "quick");
  {
    // A request held past its limit ends on it: the backend never answers
    // before the release.
    auto transfers = HttpTransfers::create({.total_timeout = 400ms}).value();
    const TransferRun run = run_transfers(transfers, {backend.url() + "/slow"});
    ASSERT_FALSE(run.results.at(0));
    EXPECT_NE(run.results.at(0).error().text.find("timed out"), std::string::npos)
        << run.results.at(0).error().text;
  }
  // Another one is answered while the held one waits: it comes back first,
  // whatever the machine's load. The limit only ends a test that would hang.
  auto transfers = HttpTransfers::create({.total_timeout = 120s}).value();
  Collected slow;
  Collected quick;
  // The held request is started first, so the quick one can only come back first if the two really
  // run side by side.
  const auto slow_id = transfers.start(backend.url() + "/slow", slow.stream);
  const auto quick_id = transfers.start(backend.url() + "/quick", quick.stream);
  std::vector<HttpTransfers::Finished> first;
  while (first.empty()) first = transfers.wait(1s);
  // Exactly one has finished: the held request cannot end before its release, and it is still
  // counted as unfinished below.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].id, quick_id);
  ASSERT_TRUE(first[0].result) << first[0].result.error().text;
  EXPECT_EQ(quick.body, "quick");
  EXPECT_EQ(transfers.unfinished(), 1u);
  backend.release("/slow");
  // The released request has to come back under its own id, which shows that the earlier result
  // did not disturb it.
  std::vector<HttpTransfers::Finished> last;
  while (last.empty()) last = transfers.wait(1s);
  EXPECT_EQ(last.at(0).id, slow_id);
}

}  // namespace
}  // namespace tovanel
