#pragma once
// An S3-style object store as the tests script it: path-style GET /bucket/key
// on 127.0.0.1. With credentials it checks presigned queries the way such a
// server does (algorithm, scope, date, 900 s expiry, the signature recomputed
// from the request as it arrived) and answers 403 to any mismatch. Bodies come
// from memory or from a file read as it is sent, so that many large objects
// cost no memory.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tovanel::testing {

struct ObjectStoreServing {
  // Connections stay open for further requests (up to 1,000 of them, for at
  // most a second idle); otherwise each request has its own connection.
  bool keep_alive = false;
};

class FakeObjectStore {
 public:
  struct Object {
    int status = 200;
    std::string body{};
    std::string content_type = "image/jpeg";
    // Announces the whole body but sends only this many bytes, then hangs up.
    std::optional<std::size_t> cut_off_after{};
    // Sent instead of `body`, read from the disk for each request.
    std::optional<std::filesystem::path> file{};
  };

  using Serving = ObjectStoreServing;

  struct Credentials {
    std::string access_key;
    std::string secret_key;
    std::string region;
    std::chrono::system_clock::time_point now;  // the date the signature must carry
  };

  struct Request {
    std::string path;  // decoded, as the server sees it
    std::map<std::string, std::string> query;
    int client_port = 0;  // tells the connections apart
  };

  FakeObjectStore(std::string bucket, std::optional<Credentials> credentials = {},
                  Serving serving = {});
  FakeObjectStore(const FakeObjectStore&) = delete;
  FakeObjectStore& operator=(const FakeObjectStore&) = delete;
  ~FakeObjectStore();

  std::string url() const;  // "http://127.0.0.1:<port>"
  int port() const { return port_; }

  void put(std::string key, Object object);
  // Requests for `key` are recorded at once but answered only after release().
  void hold(std::string key);
  void release(std::string_view key);
  // The next requests are answered only once `count` of them are being
  // answered at once, and from then on all are: downloads that should overlap
  // must, however the machine schedules them (a client that never opens that
  // many runs into its own time limit).
  void gather(std::size_t count);
  std::vector<Request> requests() const;
  // The most requests that were being answered at one time.
  std::size_t most_at_once() const;
  // Forgets the requests seen so far and the most at once.
  void clear_requests();

 private:
  void serve(const httplib::Request& request, httplib::Response& response);
  bool signature_matches(const httplib::Request& request) const;

  std::string bucket_;
  std::optional<Credentials> credentials_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::set<std::string, std::less<>> held_;
  std::size_t gathering_ = 0;
  std::map<std::string, Object> objects_;
  std::vector<Request> requests_;
  std::size_t answering_ = 0;
  std::size_t most_at_once_ = 0;
};

}  // namespace tovanel::testing
