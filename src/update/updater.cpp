/*
 * Runs an update in two calls tied together by a handle. check() fetches the release document and
 * keeps a newer release in found_ under a fresh number; download_and_install() takes that number,
 * claims installing_ and hands a copy of the release to install(), which streams the package to
 * disk, verifies it and has the folder replaced. The transfer and the install run without mutex_,
 * which is held for short looks at found_, next_rid_ and installing_ and for log lines. The mutex
 * is not recursive, so logged(), unanswered() and remove_unpacking_leftovers() must be called
 * without holding it.
 */
#include "update/updater.hpp"

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/write_all.hpp"
#include "update/package_install.hpp"

namespace tovanel {

namespace {

constexpr const char* kCheckFailed = "UPDATE_CHECK_FAILED";
constexpr const char* kNetworkError = "UPDATE_NETWORK_ERROR";
constexpr const char* kDownloadFailed = "UPDATE_DOWNLOAD_FAILED";
constexpr const char* kSignatureInvalid = "UPDATE_SIGNATURE_INVALID";
constexpr const char* kInstallFailed = "UPDATE_INSTALL_FAILED";

// The parse meets no malformed text, because raw_json was written by dump() in
// parse_update_manifest. It makes "rawJson" a nested object in the record instead of a string.
nlohmann::json update_record(std::uint32_t rid, const UpdateRelease& release,
                             const std::string& running) {
  return nlohmann::json{{"rid", rid},
                        {"currentVersion", running},
                        {"version", release.version_text},
                        {"date", release.pub_date},
                        {"body", release.notes},
                        {"rawJson", nlohmann::json::parse(release.raw_json)}};
}

}  // namespace

Updater::Updater(UpdaterConfig config, std::ostream& log) : config_(std::move(config)), log_(log) {}

void Updater::remove_unpacking_leftovers() {
  // The qualified name reaches the free function; unqualified, the lookup would stop at this
  // member, which takes no argument. The folders are removed before the lock is taken, so slow
  // disk work holds up no other call.
  const auto failures = tovanel::remove_unpacking_leftovers(config_.executable.parent_path());
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& failure : failures)
    log_ << "update: cannot remove a leftover: " << failure << '\n';
}

CommandError Updater::logged(const char* code, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_ << "update: " << reason << '\n';
  return CommandError(code);
}

CommandError Updater::unanswered(const char* code, std::string_view request,
                                 const HttpFailure& failure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ << "update: " << request << " request failed: " << failure.text << '\n';
  }
  return CommandError(code).with_param("error",
                                       command_error_to_json(unreachable_service_error(failure)));
}

Result<HttpClient, CommandError> Updater::client(std::chrono::milliseconds timeout,
                                                 std::size_t max_bytes, const char* code) const {
  HttpClientOptions options{.total_timeout = timeout,
                            .connect_timeout = std::chrono::seconds(15),
                            .ca_file = config_.ca_file,
                            .local_access = LocalAccess::Never,
                            .max_reply_bytes = max_bytes};
  // The channel is configured; the package's address comes from its reply.
  if (auto channel = url_origin(config_.endpoint)) options.configured_origins.push_back(*channel);
  auto created = HttpClient::create(std::move(options));
  if (!created) return std::unexpected(CommandError(code).with_param("error", created.error()));
  return std::move(*created);
}

Result<nlohmann::json, CommandError> Updater::check() {
  auto http = TRY(client(config_.check_timeout, config_.max_manifest_bytes, kNetworkError));
  const auto reply = http.get(config_.endpoint);
  if (!reply) return std::unexpected(unanswered(kNetworkError, "check", reply.error()));
  if (!is_success_status(reply->status)) {
    return std::unexpected(
        logged(kCheckFailed, "the update channel answered " + std::to_string(reply->status)));
  }
  auto release = parse_update_manifest(reply->body);
  if (!release) return std::unexpected(logged(kCheckFailed, release.error()));
  // A document without this platform and a release that is not newer both answer JSON null, and no
  // handle is spent.
  if (!*release || !is_update(**release, config_.running_version)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Checking twice for the same release gives two handles, such as 1 and 2, and both stay usable
  // because nothing is taken out of found_.
  const std::uint32_t rid = next_rid_++;
  // The record is built before the release is moved into found_, since it reads the same strings.
  auto record = update_record(rid, **release, config_.running_version_text);
  found_.insert_or_assign(rid, std::move(**release));
  return record;
}

Result<void, CommandError> Updater::download_and_install(
    std::uint32_t rid, const std::function<void(std::string_view)>& progress) {
  UpdateRelease release;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = found_.find(rid);
    if (found == found_.end()) {
      return std::unexpected(
          CommandError(kDownloadFailed).with_param("error", "no update has that handle"));
    }
    if (installing_) {
      return std::unexpected(
          CommandError(kDownloadFailed).with_param("error", "an update is already installing"));
    }
    // Claimed under the same lock that tested it, so two calls cannot both pass. The release is
    // copied so that the unlocked install needs no look into found_.
    installing_ = true;
    release = found->second;
  }
  auto outcome = install(release, progress);
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared after success and failure alike; the handle stays in found_, so a failed install can
  // be tried again with it.
  installing_ = false;
  return outcome;
}

Result<void, CommandError> Updater::install(const UpdateRelease& release,
                                            const std::function<void(std::string_view)>& progress) {
  const std::filesystem::path install_folder = config_.executable.parent_path();
  // A folder that is not an installed package is never replaced: do not even
  // download for it.
  if (auto installed = check_install_folder(install_folder); !installed) {
    return std::unexpected(logged(kInstallFailed, installed.error()));
  }
  // Parsed before the download, so a malformed signature costs no transfer.
  auto signature = parse_minisign_signature(release.signature);
  if (!signature) return std::unexpected(logged(kSignatureInvalid, signature.error()));
  // installing_ is set here, so no other install of this object can own a folder being removed.
  remove_unpacking_leftovers();

  // Created beside the install folder and never committed to a final name; it stays in scope until
  // install_package has read it by path.
  auto file = PendingFile::create(install_folder.parent_path(),
                                  install_folder.filename().string() + ".update", 0600);
  if (!file) {
    return std::unexpected(CommandError(kDownloadFailed).with_param("error", file.error()));
  }
  auto http = TRY(client(config_.download_timeout, config_.max_package_bytes, kDownloadFailed));
  Blake2bHasher hasher;
  std::optional<std::string> write_failure;
  const BodyStream stream{
      .start =
          [&](std::optional<std::uint64_t> length) {
            nlohmann::json data = nlohmann::json::object();
            if (length) data["contentLength"] = *length;
            progress(nlohmann::json{{"event", "Started"}, {"data", data}}.dump());
          },
      .chunk =
          [&](std::span<const char> bytes) {
            if (auto written = write_all(file->fd(), bytes); !written) {
              write_failure = written.error();
              return false;
            }
            hasher.update(bytes);
            // The length is per chunk, not a running total: chunks of 16384 and 4096 bytes send
            // those two numbers, and the receiver adds them up to 20480.
            progress(
                nlohmann::json{{"event", "Progress"}, {"data", {{"chunkLength", bytes.size()}}}}
                    .dump());
            return true;
          },
  };
  const auto reply = http.get_streamed(release.url, stream);
  // Tested before the reply, so a full disk is reported with its own text and not as a failed
  // request.
  if (write_failure) {
    return std::unexpected(CommandError(kDownloadFailed).with_param("error", *write_failure));
  }
  if (!reply) return std::unexpected(unanswered(kDownloadFailed, "download", reply.error()));
  if (!is_success_status(reply->status)) {
    return std::unexpected(
        CommandError(kDownloadFailed)
            .with_param("error", "the server answered " + std::to_string(reply->status)));
  }
  // Means that the transfer is complete; the signature check and the install can still fail after
  // it.
  progress(R"({"event":"Finished"})");

  if (auto verified = verify_minisign(config_.key, *signature, hasher.finish()); !verified) {
    return std::unexpected(logged(kSignatureInvalid, verified.error()));
  }
  // Only now is the comment known to be the signer's.
  if (auto fits = check_signed_package_comment(signature->trusted_comment, release,
                                               config_.running_version);
      !fits) {
    return std::unexpected(logged(kSignatureInvalid, fits.error()));
  }
  // Takes mutex_ for each line, so the lock must not be held around install_package.
  const FailureLog clean_up = [this](std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ << "update: " << line << '\n';
  };
  if (auto installed = install_package(file->path(), install_folder,
                                       config_.executable.filename().string(), clean_up);
      !installed) {
    return std::unexpected(logged(kInstallFailed, installed.error()));
  }
  return {};
}

}  // namespace tovanel
