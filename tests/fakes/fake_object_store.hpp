#pragma once
// An S3-style object store as the tests script it: path-style GET /bucket/key
// on 127.0.0.1. With credentials it checks presigned queries the way such a
// server does (algorithm, scope, date, 900 s expiry, the signature recomputed
// from the request as it arrived) and answers 403 to any mismatch.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tovanel::testing {

class FakeObjectStore {
 public:
  struct Object {
    int status = 200;
    std::string body{};
    std::string content_type = "image/jpeg";
    // Announces the whole body but sends only this many bytes, then hangs up.
    std::optional<std::size_t> cut_off_after{};
  };

  struct Credentials {
    std::string access_key;
    std::string secret_key;
    std::string region;
    std::chrono::system_clock::time_point now;  // the date the signature must carry
  };

  struct Request {
    std::string path;  // decoded, as the server sees it
    std::map<std::string, std::string> query;
  };

  FakeObjectStore(std::string bucket, std::optional<Credentials> credentials = {});
  FakeObjectStore(const FakeObjectStore&) = delete;
  FakeObjectStore& operator=(const FakeObjectStore&) = delete;
  ~FakeObjectStore();

  std::string url() const;  // "http://127.0.0.1:<port>"
  int port() const { return port_; }

  void put(std::string key, Object object);
  std::vector<Request> requests() const;

 private:
  void serve(const httplib::Request& request, httplib::Response& response);
  bool signature_matches(const httplib::Request& request) const;

  std::string bucket_;
  std::optional<Credentials> credentials_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Object> objects_;
  std::vector<Request> requests_;
};

}  // namespace tovanel::testing
