/*
 * Serves scripted replies over HTTP or TLS on a loopback port, with the listener on its own
 * thread. The four registered methods share one handler, `serve`, which records the request, picks
 * a reply by path and waits while that path is held. `mutex_` guards the record, the reply tables,
 * the held paths and the stopping flag. `changed_` wakes both held handlers and tests waiting for
 * requests.
 */
#include "fakes/fake_backend.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <stdexcept>

namespace tovanel::testing {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};

// A key and a certificate signed by itself for 127.0.0.1, valid for a day:
// nothing trusts it unless a test hands `pem` to the client as its authority.
std::unique_ptr<httplib::Server> self_signed_server(std::string& pem) {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, CertFree> cert(X509_new());
  if (!key || !cert) throw std::runtime_error("cannot make a test certificate");
  // The field counts from zero, so 2 means version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Starting a minute in the past keeps a slightly slow clock from finding the certificate not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  // The alternative name lets clients match the IP address they connect to, and `CA:TRUE` lets the
  // certificate act as its own authority.
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("cannot make a test certificate");
    // Adds a copy, so the extension is still freed here.
    X509_add_ext(cert.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  // The signature covers the fields and extensions above, so they must all be set first.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("cannot sign the test certificate");
  }
  BIO* text = BIO_new(BIO_s_mem());
  if (!text || PEM_write_bio_X509(text, cert.get()) != 1) {
    BIO_free(text);
    throw std::runtime_error("cannot write the test certificate");
  }
  char* data = nullptr;
  // `data` points into the BIO's own memory, so it is copied out before the BIO is freed.
  const long length = BIO_get_mem_data(text, &data);
  pem.assign(data, static_cast<std::size_t>(length));
  BIO_free(text);
  // The server's context takes its own references.
  auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  if (!server->is_valid()) throw std::runtime_error("cannot start the TLS test server");
  return server;
}

// Used both when storing and when looking up header names, so `Authorization` and `authorization`
// find the same entry.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::optional<std::string> FakeBackend::Request::header(std::string_view name) const {
  const auto found = headers.find(lower(std::string(name)));
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

FakeBackend::FakeBackend(Transport transport) : tls_(transport == Transport::SelfSignedTls) {
  server_ = tls_ ? self_signed_server(certificate_pem_) : std::make_unique<httplib::Server>();
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  // Binding before the thread starts makes the port known to `url()` and lets a failure throw
  // while there is no thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake backend cannot bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that has started listening.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeBackend::~FakeBackend() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Held handlers must be let go before the join, since the listener cannot finish while one is
    // blocked. Setting the flag under the lock keeps a handler about to wait from missing it.
    stopping_ = true;
    held_.clear();
  }
  changed_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FakeBackend::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeBackend::set_reply(std::string path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  standing_[std::move(path)] = std::move(reply);
}

void FakeBackend::queue_reply(std::string path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_[std::move(path)].push_back(std::move(reply));
}

void FakeBackend::hold(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.insert(std::move(path));
}

void FakeBackend::release(std::string_view path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = held_.find(path); found != held_.end()) held_.erase(found);
  }
  changed_.notify_all();
}

std::vector<FakeBackend::Request> FakeBackend::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<FakeBackend::Request> FakeBackend::requests_to(std::string_view path) const {
  std::vector<Request> matching;
  // `requests()` returns a copy, so moving entries out leaves the record intact.
  for (auto& request : requests()) {
    if (request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

bool FakeBackend::wait_for_requests(std::string_view path, std::size_t count,
                                    std::chrono::milliseconds guard) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts the whole record, including requests made before this call; false means `guard` ran out
  // first.
  return changed_.wait_for(lock, guard, [&] {
    std::size_t seen = 0;
    for (const auto& request : requests_) seen += request.path == path ? 1 : 0;
    return seen >= count;
  });
}

void FakeBackend::serve(const httplib::Request& request, httplib::Response& response) {
  Request seen;
  seen.method = request.method;
  seen.path = request.path;
  if (const auto mark = request.target.find('?'); mark != std::string::npos) {
    seen.query = request.target.substr(mark + 1);
  }
  seen.body = request.body;
  for (const auto& [name, value] : request.headers) seen.headers.emplace(lower(name), value);

  Reply reply{.status = 404, .body = {}, .content_type = "text/plain"};
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before any hold, so a test can hold a path, wait for its request to arrive, act,
    // and then release it.
    requests_.push_back(std::move(seen));
    changed_.notify_all();
    // Queued replies are used once, in order, before the standing one. With 401 and 200 queued and
    // 500 standing, three requests get 401, 200 and 500.
    if (auto queue = queued_.find(request.path); queue != queued_.end() && !queue->second.empty()) {
      reply = std::move(queue->second.front());
      queue->second.pop_front();
    } else if (auto standing = standing_.find(request.path); standing != standing_.end()) {
      reply = standing->second;
    }
    // The reply is already chosen, so one set during the hold affects only later requests. Waiting
    // gives up the mutex, so other paths are still served.
    changed_.wait(lock, [&] { return stopping_ || !held_.contains(request.path); });
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.cut_off_after || reply.padded_to) {
    const std::string body = reply.body;
    const std::size_t length = std::max(reply.padded_to.value_or(0), body.size());
    // With a 5-byte body, `padded_to` 10 and `cut_off_after` 7, the reply announces 10 bytes, then
    // sends the body and two zero bytes before hanging up.
    const std::size_t sent = std::min(reply.cut_off_after.value_or(length), length);
    response.set_content_provider(
        length, reply.content_type,
        [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset >= sent) return false;  // hangs up before the announced end
          constexpr std::size_t kPiece = 64 * 1024;
          // Sending in pieces avoids building a large padded reply in memory at once.
          const std::size_t size = std::min(kPiece, sent - offset);
          std::string piece(size, '\0');
          // Past the body the piece stays zero-filled; `copy` would throw for an offset beyond its
          // end.
          if (offset < body.size())
            body.copy(piece.data(), std::min(size, body.size() - offset), offset);
          return sink.write(piece.data(), piece.size());
        });
    return;
  }
  if (!reply.body.empty() || !reply.content_type.empty()) {
    response.set_content(reply.body, reply.content_type);
  }
}

}  // namespace tovanel::testing
