/*
 * Chooses the address of a stored object and turns the reply to it into a picture file on disk.
 * The address comes from the object key or the remote address, signed when the config has a key
 * pair. ObjectBodyFile collects the body in a pending file through its stream callbacks, and
 * finish then decides whether that file gets its final name. finish must come after the transfer
 * has ended, since it takes the pending file away. download_storage_object runs these steps for
 * one object.
 */
#include "storage/object_store/object_store.hpp"

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "common/url.hpp"
#include "common/write_all.hpp"
#include "storage/object_store/sigv4.hpp"

namespace tovanel {
namespace {

// Blank text counts as absent, so a key of spaces falls through to the remote address. The result
// is a view, valid only as long as the caller's text.
std::optional<std::string_view> usable(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The address with its path replaced; scheme, host, port and query stay.
Result<std::string, std::string> with_path(std::string_view url, std::string_view path,
                                           std::string_view extra_query = {}) {
  auto parsed = TRY(ParsedUrl::parse(url));
  auto host = parsed.part(ParsedUrl::Part::Host);
  std::string out = parsed.part(ParsedUrl::Part::Scheme).value_or("") + "://";
  if (host) out += *host;
  if (auto port = parsed.explicit_port()) out += ":" + *port;
  out += path;
  std::string query = parsed.part(ParsedUrl::Part::Query).value_or("");
  // The extra query follows the address's own: "a=1" and "b=2" give "?a=1&b=2". When both are
  // empty, no question mark is written.
  if (!extra_query.empty()) query += (query.empty() ? "" : "&") + std::string(extra_query);
  if (!query.empty()) out += "?" + query;
  return out;
}

// A presigned address carries its signature in the query.
bool carries_signature(std::string_view url) {
  // An address that cannot be parsed counts as unsigned, so it never wins over the object key.
  auto parsed = ParsedUrl::parse(url);
  if (!parsed) return false;
  return query_value(parsed->part(ParsedUrl::Part::Query).value_or(""), "X-Amz-Signature")
      .has_value();
}

bool all_printable(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab and the bytes 0x20 to 0x7E pass; a single other byte, such as 0xC3, rejects the whole
    // text. Empty text passes.
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

}  // namespace

Result<std::string, std::string> presign_object_url(const ObjectStoreConfig& config,
                                                    std::string_view key, const Clock& clock) {
  auto endpoint = ParsedUrl::parse(config.endpoint);
  if (!endpoint) return std::unexpected(std::string(kObjectNoEndpointHost));
  auto host = endpoint->part(ParsedUrl::Part::Host);
  if (!host || host->empty()) return std::unexpected(std::string(kObjectNoEndpointHost));
  // Servers check the host as the request sends it, port included.
  std::string signed_host = *host;
  // with_path writes the port by the same explicit_port test, so the host that is signed and the
  // host in the finished address agree.
  if (auto port = endpoint->explicit_port()) signed_host += ":" + *port;

  // One path serves both the signature and the address. Encoding the key separately for each could
  // make them differ, and the server would then refuse the signature.
  const std::string canonical_uri = object_path(config.bucket, key);
  // choose_object_address comes here only with both keys set. A missing key is taken as empty
  // text, not reported as an error.
  const PresignedQuery signed_query = presign_sigv4(PresignInput{
      .canonical_uri = canonical_uri,
      .host = signed_host,
      .access_key = config.access_key.value_or(""),
      .secret_key = config.secret_key.value_or(""),
      .region = config.region,
      .at = clock.now(),
      .expires = kPresignExpiry,
  });
  // The values are encoded only now, for the address; the slashes inside the credential, for
  // example, become %2F. The signature stands last because it is computed over the other
  // parameters.
  const std::string query =
      "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" +
      form_urlencode(signed_query.credential) +
      "&X-Amz-Date=" + form_urlencode(signed_query.amz_date) +
      "&X-Amz-Expires=" + form_urlencode(signed_query.expires) +
      "&X-Amz-SignedHeaders=host&X-Amz-Signature=" + form_urlencode(signed_query.signature);
  auto url = with_path(config.endpoint, canonical_uri, query);
  if (!url) return std::unexpected(std::string(kObjectNoEndpointHost));
  return url;
}

Result<ObjectAddress, std::string> choose_object_address(const ObjectStoreConfig& config,
                                                         std::optional<std::string_view> object_key,
                                                         std::optional<std::string_view> remote_url,
                                                         const Clock& clock) {
  const auto remote = usable(remote_url);
  if (auto key = usable(object_key)) {
    // Half a pair counts as none: an access key without its secret leads to the unsigned branches
    // below.
    const bool can_sign = config.access_key && config.secret_key;
    // Without a key pair of our own, the key gives only unsigned addresses,
    // which a private store refuses: the backend's own presigned address is
    // the one that opens the object.
    if (!can_sign && remote && carries_signature(*remote)) {
      // The empty object_key tells the caller that the address did not come from the key, although
      // one was given.
      return ObjectAddress{.url = std::string(*remote), .object_key = std::nullopt};
    }
    ObjectAddress address{.url = {}, .object_key = std::string(*key)};
    if (can_sign) {
      // A signing failure ends the choice here; neither the public base nor the remote address is
      // tried instead.
      auto url = TRY(presign_object_url(config, *key, clock));
      address.url = std::move(url);
    } else if (config.public_base_url) {
      auto base = ParsedUrl::parse(*config.public_base_url);
      std::string path = base ? base->part(ParsedUrl::Part::Path).value_or("") : "";
      while (!path.empty() && path.back() == '/') path.pop_back();
      // The trailing slashes are gone by now, so base paths "/img" and "/img/" both give
      // "/img/a.jpg" for the key "a.jpg", and a bare "/" gives "/a.jpg".
      path += "/" + encode_object_key_path(*key);
      auto url = with_path(*config.public_base_url, path);
      address.url = url.value_or(*config.public_base_url);
    } else {
      auto url = with_path(config.endpoint, object_path(config.bucket, *key));
      address.url = url.value_or(config.endpoint);
    }
    return address;
  }
  // Reached only without a usable key. An unsigned remote address given together with a key is
  // never used.
  if (remote) return ObjectAddress{.url = std::string(*remote), .object_key = std::nullopt};
  return std::unexpected(std::string(kObjectNoSource));
}

// A type with an unprintable byte is dropped whole, not filtered, so object_file_extension then
// falls back to "jpg".
std::string printable_content_type(std::string_view content_type) {
  return all_printable(content_type) ? std::string(content_type) : std::string();
}

std::string_view object_file_extension(std::string_view content_type) {
  const std::string value = printable_content_type(content_type);
  // The name may stand anywhere in the type, so "image/png; q=1" still gives "png". Types that
  // match none of the tests, the empty one included, end as "jpg".
  if (value.find("png") != std::string::npos) return "png";
  if (value.find("webp") != std::string::npos) return "webp";
  // The decoder knows HEIC by its extension, not by its bytes.
  if (value.find("image/heic") != std::string::npos ||
      value.find("image/heif") != std::string::npos)
    return "heic";
  return "jpg";
}

Result<std::filesystem::path, std::string> save_object_body(const std::filesystem::path& folder,
                                                            std::string_view file_name,
                                                            std::string_view body) {
  auto pending = TRY(PendingFile::create(folder, file_name, 0600));
  TRY(write_all(pending.fd(), body));
  const std::filesystem::path target = folder / std::string(file_name);
  TRY(pending.commit(target));
  return target;
}

// The chunk callback captures this, so the object must stay at its address while the stream is in
// use. dirs_ comes from the request and has to stay valid until the first chunk, when the folder
// is looked up.
ObjectBodyFile::ObjectBodyFile(const ObjectDownloadRequest& request)
    : dirs_(request.dirs),
      user_id_(request.user_id),
      group_id_(request.group_id),
      folder_name_(request.folder_name),
      file_name_stem_(sanitize_file_name(request.file_stem)),
      stream_{.start = [](std::optional<std::uint64_t>) {},
              .chunk = [this](std::span<const char> bytes) { return take(bytes); }} {}

// The folder and file are made at the first chunk, so a reply without a body creates neither. The
// callback can hand back only a bool, so the reason for a failure waits in failure_ for finish.
bool ObjectBodyFile::take(std::span<const char> bytes) {
  if (!file_) {
    auto group_folder = user_data_dirs(dirs_, user_id_, group_id_);
    if (!group_folder) {
      failure_ = std::string(kObjectCacheDirFailed) + group_folder.error();
      return false;
    }
    folder_ = *group_folder / folder_name_;
    // The temporary file is named by the stem alone, because the extension depends on the content
    // type, which finish reads from the reply.
    auto created = PendingFile::create(folder_, file_name_stem_, 0600);
    if (!created) {
      failure_ = std::string(kObjectSaveFailed) + created.error();
      return false;
    }
    file_.emplace(std::move(*created));
  }
  if (auto wrote = write_all(file_->fd(), bytes); !wrote) {
    failure_ = std::string(kObjectSaveFailed) + wrote.error();
    return false;
  }
  return true;
}

Result<std::filesystem::path, std::string> ObjectBodyFile::finish(
    Result<HttpResponse, HttpFailure> reply) {
  // Whatever happens, no temporary file stays behind.
  std::optional<PendingFile> file = std::exchange(file_, std::nullopt);
  if (!reply) {
    const HttpFailure& failure = reply.error();
    // The status came before the body: a refused object stays message 4.
    if (failure.while_reading_body && !is_success_status(failure.status)) {
      return std::unexpected(std::string(kObjectNotOk) + std::to_string(failure.status));
    }
    // A folder or disk error noted by take is the real cause of the broken transfer, so it goes
    // before the transfer's own text.
    if (failure_) return std::unexpected(*failure_);
    const std::string_view message =
        failure.while_reading_body ? kObjectReadFailed : kObjectRequestFailed;
    return std::unexpected(std::string(message) + failure.text);
  }
  // A refused object may still have sent a body, such as an error page; returning here drops that
  // file before it gets a picture's name.
  if (!is_success_status(reply->status)) {
    return std::unexpected(std::string(kObjectNotOk) + std::to_string(reply->status));
  }
  // An empty file would pass every later check for a present picture.
  if (!file) return std::unexpected(std::string(kObjectReadFailed) + "the reply has no body");
  // With stem "p7" and type "image/webp" the file becomes "p7.webp" in the folder that take set.
  const std::filesystem::path target =
      folder_ / (file_name_stem_ + "." + std::string(object_file_extension(reply->content_type)));
  if (auto committed = file->commit(target); !committed) {
    return std::unexpected(std::string(kObjectSaveFailed) + committed.error());
  }
  return target;
}

Result<DownloadedObject, std::string> download_storage_object(const ObjectStoreConfig& config,
                                                              HttpClient& client,
                                                              const ObjectDownloadRequest& request,
                                                              const Clock& clock) {
  auto address = TRY(choose_object_address(config, request.object_key, request.remote_url, clock));
  // The client refuses what its rule does not allow; its error texts never
  // quote the address, which may hold a signature.
  ObjectBodyFile body(request);
  // fetch has returned before finish runs, so every chunk is written by then. The address is moved
  // out only afterwards, since fetch still reads its url.
  auto saved = TRY(body.finish(client.fetch(address.url, body.stream(), kMaxObjectBytes)));
  return DownloadedObject{.local_path = std::move(saved),
                          .url = std::move(address.url),
                          .object_key = std::move(address.object_key)};
}

}  // namespace tovanel
