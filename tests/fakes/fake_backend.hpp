#pragma once
// The service's backend as the tests script it: an in-process HTTP server on
// 127.0.0.1 at a free port (plain, or TLS with a self-signed certificate made
// at start). Each path answers with the status, headers and body the
// test set, may hold its replies until released, and every request is kept.
// Paths nobody scripted answer 404 with an empty body.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tovanel::testing {

class FakeBackend {
 public:
  struct Reply {
    int status = 200;
    std::string body{};
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
    // Announces the whole body but sends only this many bytes, then hangs up.
    std::optional<std::size_t> cut_off_after{};
    // Sends `body` and then zero bytes up to this length, made as they go out.
    std::optional<std::size_t> padded_to{};
  };

  struct Request {
    std::string method;
    std::string path;   // without the query
    std::string query;  // as sent, still encoded; empty without "?"
    std::string body;
    std::multimap<std::string, std::string> headers;  // names in lower case

    std::optional<std::string> header(std::string_view name) const;
  };

  enum class Transport { Http, SelfSignedTls };

  explicit FakeBackend(Transport transport = Transport::Http);
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;
  ~FakeBackend();

  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string url() const;
  int port() const { return port_; }
  // The TLS server's certificate as PEM text; empty for plain http.
  const std::string& certificate_pem() const { return certificate_pem_; }

  // The standing reply of `path` (any method).
  void set_reply(std::string path, Reply reply);
  void set_json(std::string path, int status, std::string body) {
    set_reply(std::move(path), Reply{.status = status, .body = std::move(body)});
  }
  // One-shot replies of `path`, used in order before the standing one.
  void queue_reply(std::string path, Reply reply);

  // Requests to `path` are recorded at once but answered only after release().
  void hold(std::string path);
  void release(std::string_view path);

  std::vector<Request> requests() const;
  std::vector<Request> requests_to(std::string_view path) const;
  // Waits until `count` requests to `path` have arrived; false after `guard`.
  bool wait_for_requests(std::string_view path, std::size_t count = 1,
                         std::chrono::milliseconds guard = std::chrono::seconds(60)) const;

 private:
  void serve(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  std::string certificate_pem_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Reply, std::less<>> standing_;
  std::map<std::string, std::deque<Reply>, std::less<>> queued_;
  std::set<std::string, std::less<>> held_;
  std::vector<Request> requests_;
  bool stopping_ = false;
};

}  // namespace tovanel::testing
