/*
 * Answers GET requests for objects kept in a map, with each request running through serve() on a
 * thread of the HTTP server. A request is first recorded and its object looked up, then it may
 * wait on the condition variable, and only afterwards are its signature checked and its reply
 * built. One mutex guards the objects, the holds, the gathering and the counters, and whatever may
 * end a wait notifies the condition variable. Bodies sent by a content provider go out after
 * serve() has returned, so those providers own what they read.
 */
#include "fakes/fake_object_store.hpp"

#include <httplib.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/unique_fd.hpp"

namespace tovanel::testing {
namespace {

// Lower-case digits matter here: the digest becomes part of the text that is signed, and the
// signature is compared with the client's as text.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

// Returns the 32 raw bytes, not hex, because each result serves as the key of the next step. They
// may include zero bytes, so the string is built with an explicit length.
std::string hmac(const std::string& key, const std::string& message) {
  unsigned char out[32];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string sha256_hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return hex(digest, sizeof digest);
}

// What an S3-style server does with the decoded path: every byte but the
// unreserved ones escaped, slashes kept.
std::string uri_encode(const std::string& text, bool keep_slash) {
  // Upper case, unlike hex(): percent escapes in a canonical request are written that way. A space
  // becomes %20, and a slash becomes %2F unless `keep_slash` is set.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Taken as unsigned so that a byte above 0x7F gives table indexes from 8 to 15 rather than
    // negative ones.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || (keep_slash && c == '/')) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

// Gives UTC in the basic ISO form: 3:04:05 on 2 January 2024 becomes "20240102T030405Z". Its first
// eight characters are the day that the scope and the signing key use.
std::string amz_date_of(std::chrono::system_clock::time_point at) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{seconds - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return stamp;
}

// The file's bytes as the connection takes them, read from the disk in pieces.
void send_file(const std::filesystem::path& path, const std::string& content_type,
               httplib::Response& response) {
  // Shared with the provider below, which runs after this function has returned; the descriptor
  // stays open as long as a copy of the provider exists.
  auto fd = std::make_shared<UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!*fd || ::fstat(fd->get(), &info) != 0) {
    response.status = 500;
    return;
  }
  response.set_content_provider(
      static_cast<std::size_t>(info.st_size), content_type,
      [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // Each call sends at most 128 KiB and the server calls again with a later offset, so a 300
        // KiB file takes at least three calls. pread takes that offset directly, so no file
        // position has to be kept.
        constexpr std::size_t kPiece = 128 * 1024;
        std::vector<char> piece(std::min(length, kPiece));
        const ssize_t got =
            ::pread(fd->get(), piece.data(), piece.size(), static_cast<off_t>(offset));
        // A read error, or a file that has become shorter than the announced size, ends the
        // transfer instead of leaving the server asking for bytes that never come.
        if (got <= 0) return false;
        return sink.write(piece.data(), static_cast<std::size_t>(got));
      });
}

}  // namespace

FakeObjectStore::FakeObjectStore(std::string bucket, std::optional<Credentials> credentials,
                                 Serving serving)
    : bucket_(std::move(bucket)),
      credentials_(std::move(credentials)),
      server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  if (serving.keep_alive) {
    // Stopping waits for idle connections only this long.
    server_->set_keep_alive_timeout(1);
    server_->set_keep_alive_max_count(1000);
  } else {
    // One request per connection, so stopping never waits for an idle client.
    server_->set_keep_alive_max_count(1);
  }
  // Binding comes before the thread starts, so a failure can throw with no thread to join, and the
  // port is known to url() once the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake object store cannot bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeObjectStore::~FakeObjectStore() {
  {
    // The flag changes under the mutex so that a handler about to wait cannot miss it. Waiting
    // handlers must be woken before the server stops, or the join below would wait for requests
    // that nobody releases.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeObjectStore::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeObjectStore::put(std::string key, Object object) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces an object of the same key. Requests that have already looked theirs up keep their own
  // copy.
  objects_[std::move(key)] = std::move(object);
}

void FakeObjectStore::hold(std::string key) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.insert(std::move(key));
}

void FakeObjectStore::release(std::string_view key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = held_.find(key); found != held_.end()) held_.erase(found);
  }
  changed_.notify_all();
}

void FakeObjectStore::gather(std::size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Zero means no gathering; serve() sets it back to zero as soon as enough requests are in.
  gathering_ = count;
}

std::vector<FakeObjectStore::Request> FakeObjectStore::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::size_t FakeObjectStore::most_at_once() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return most_at_once_;
}

void FakeObjectStore::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  // Starts from the requests still being answered, not from zero: with two in progress the new
  // peak is already 2.
  most_at_once_ = answering_;
}

// Needs `credentials_` to be set, which serve() checks first. The signature is recomputed from the
// request as received and must equal the one the client sent.
bool FakeObjectStore::signature_matches(const httplib::Request& request) const {
  const Credentials& c = *credentials_;
  // Values arrive decoded, so they are encoded again below. A missing parameter reads as an empty
  // string and fails the comparison.
  const auto param = [&](const char* name) { return request.get_param_value(name); };
  const std::string amz_date = amz_date_of(c.now);
  const std::string scope = amz_date.substr(0, 8) + "/" + c.region + "/s3/aws4_request";
  if (param("X-Amz-Algorithm") != "AWS4-HMAC-SHA256" ||
      param("X-Amz-Credential") != c.access_key + "/" + scope || param("X-Amz-Date") != amz_date ||
      param("X-Amz-Expires") != "900" || param("X-Amz-SignedHeaders") != "host") {
    return false;
  }
  // The names stand in sorted order, as the canonical query demands, and the signature itself is
  // left out because it cannot cover itself.
  std::string canonical_query;
  for (const char* name : {"X-Amz-Algorithm", "X-Amz-Credential", "X-Amz-Date", "X-Amz-Expires",
                           "X-Amz-SignedHeaders"}) {
    if (!canonical_query.empty()) canonical_query += "&";
    canonical_query += std::string(name) + "=" + uri_encode(param(name), false);
  }
  // The Host header enters as received, so an address signed for another host or port does not
  // match.
  const std::string canonical_request =
      "GET\n" + uri_encode(request.path, true) + "\n" + canonical_query +
      "\nhost:" + request.get_header_value("Host") + "\n\nhost\nUNSIGNED-PAYLOAD";
  const std::string to_sign =
      "AWS4-HMAC-SHA256\n" + amz_date + "\n" + scope + "\n" + sha256_hex(canonical_request);
  // Derives the signing key in a chain: the day, the region, the service and the closing word are
  // each hashed with the previous result as key. Another order gives another key.
  std::string key = hmac("AWS4" + c.secret_key, amz_date.substr(0, 8));
  key = hmac(key, c.region);
  key = hmac(key, "s3");
  key = hmac(key, "aws4_request");
  const std::string signature = hmac(key, to_sign);
  return param("X-Amz-Signature") ==
         hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

void FakeObjectStore::serve(const httplib::Request& request, httplib::Response& response) {
  Request seen{.path = request.path, .query = {}, .client_port = request.remote_port};
  for (const auto& [name, value] : request.params) seen.query[name] = value;
  std::optional<Object> object;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before any wait, so a test can see a held request while it is still unanswered.
    requests_.push_back(seen);
    most_at_once_ = std::max(most_at_once_, ++answering_);
    const std::string prefix = "/" + bucket_ + "/";
    // For the bucket "pics", "/pics/a.jpg" gives "a.jpg". A path outside the bucket gives an empty
    // key.
    const std::string key =
        request.path.starts_with(prefix) ? request.path.substr(prefix.size()) : std::string();
    // Copied before the wait, so a put() made while the request is held does not change its reply.
    if (const auto found = objects_.find(key); found != objects_.end()) object = found->second;
    // After gather(3) the first two requests wait with the count at 1 and 2; the third brings it
    // to 3, clears the target and wakes the others. Requests for a held key count too, but go on
    // waiting for their release.
    if (gathering_ > 0 && answering_ >= gathering_) gathering_ = 0;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_ || (gathering_ == 0 && !held_.contains(key)); });
  }
  // Counts the request as answered once its handler returns (the body of a
  // file may still be on its way).
  struct Answered {
    FakeObjectStore& store;
    ~Answered() {
      // The lock used for the wait ended with its block, so the count needs the mutex again. As a
      // destructor, this runs on each return path below.
      std::lock_guard<std::mutex> lock(store.mutex_);
      --store.answering_;
    }
  } answered{*this};
  // Comes before the lookup result is used, so a wrong signature gets 403 even for a key that does
  // not exist.
  if (credentials_ && !signature_matches(request)) {
    response.status = 403;
    response.set_content("SignatureDoesNotMatch", "text/plain");
    return;
  }
  if (!object) {
    response.status = 404;
    return;
  }
  response.status = object->status;
  if (object->cut_off_after) {
    // The provider captures this copy, since `object` is gone by the time the body is sent.
    const std::string body = object->body;
    const std::size_t sent = *object->cut_off_after;
    response.set_content_provider(
        body.size(), object->content_type,
        [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // With a body of 10 bytes and a cut at 4, the first call sends 4 bytes; the next starts
          // at offset 4 and returns false, which closes the connection 6 bytes short.
          if (offset >= sent) return false;  // hangs up before the announced end
          sink.write(body.data() + offset, sent - offset);
          return true;
        });
    return;
  }
  // A cut-off takes precedence over a file, and a file over the in-memory body.
  if (object->file) {
    send_file(*object->file, object->content_type, response);
    return;
  }
  response.set_content(object->body, object->content_type);
}

}  // namespace tovanel::testing
