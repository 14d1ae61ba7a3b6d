/*
 * Keeps secrets in one JSON file that is read and rewritten as a whole. A change prepares the
 * folder if needed, takes the lock, loads the current content, edits it in memory and saves it
 * through a temporary file. Reads take no lock, because the rename in save leaves them either the
 * old file or the new one. A file that cannot be read or parsed stops a change before anything is
 * written, so its content is not replaced by an empty store.
 */
#include "platform/credential_store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/file_lock.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "common/uuid.hpp"

namespace tovanel {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Call this right after the failing system call, since a later call may overwrite errno.
std::string errno_text(const fs::path& path) {
  return path.string() + ": " + std::strerror(errno);
}

Result<void, CredentialError> ensure_private_folder(const fs::path& folder) {
  std::error_code error;
  // An existing folder is no error here, so repeated writes pass through.
  fs::create_directories(folder, error);
  if (error)
    return std::unexpected(CredentialError::failure(folder.string() + ": " + error.message()));
  if (!fs::is_directory(folder, error)) {
    return std::unexpected(CredentialError::failure(folder.string() + ": not a folder"));
  }
  // The mode is set on every write, so a folder that already existed with wider permissions, or
  // was created under the process umask, ends up at 0700 as well.
  if (::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(CredentialError::failure(errno_text(folder)));
  }
  return {};
}

// The whole file as one JSON object: {service: {account: secret}}. A missing file
// is an empty store.
Result<ordered_json, CredentialError> load(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return ordered_json::object();
    return std::unexpected(CredentialError::failure(errno_text(file)));
  }
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text gives a discarded value, which is not an object. An empty
  // file and a top-level array therefore fail the same check below.
  auto parsed = ordered_json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) {
    return std::unexpected(CredentialError::failure(file.string() + ": not a credential file"));
  }
  return parsed;
}

// Callers hold the lock across load and save; otherwise two writers could start from the same
// content and the second rename would drop the first one's entry.
Result<void, CredentialError> save(const fs::path& folder, const fs::path& file,
                                   const ordered_json& content) {
  const auto suffix = random_uuid_v4();
  if (!suffix) return std::unexpected(CredentialError::failure(suffix.error()));
  // The temporary file sits in the same folder as the target because rename cannot cross file
  // systems.
  const fs::path temp = folder / (file.filename().string() + ".tmp-" + *suffix);
  // dump throws on strings that are not UTF-8, which is why write checks its arguments before they
  // reach the JSON.
  const std::string text = content.dump();
  {
    // O_EXCL refuses a name that already exists, and the mode is given at creation so the secrets
    // are at no time on disk with wider permissions.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(CredentialError::failure(errno_text(temp)));
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The error is built before unlink, which could change errno.
        const auto failure = CredentialError::failure(errno_text(temp));
        ::unlink(temp.c_str());
        return std::unexpected(failure);
      }
      // A write may be partial: if 40 of 100 bytes go out, the next round starts at offset 40 and
      // asks for 60.
      written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so that the final name does not come to point at
    // content still missing from the disk after a crash.
    if (::fsync(fd.get()) != 0) {
      const auto failure = CredentialError::failure(errno_text(temp));
      ::unlink(temp.c_str());
      return std::unexpected(failure);
    }
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const auto failure = CredentialError::failure(errno_text(file));
    ::unlink(temp.c_str());
    return std::unexpected(failure);
  }
  return {};
}

}  // namespace

Result<std::string, CredentialError> FileCredentialStore::read(std::string_view service,
                                                               std::string_view account) {
  auto content = TRY(load(file_path()));
  const auto by_service = content.find(service);
  if (by_service == content.end() || !by_service->is_object()) {
    return std::unexpected(CredentialError::not_found());
  }
  const auto entry = by_service->find(account);
  if (entry == by_service->end()) return std::unexpected(CredentialError::not_found());
  // A value of another JSON type is reported as bad data, not as a missing entry.
  if (!entry->is_string()) return std::unexpected(CredentialError::bad_data());
  return entry->get<std::string>();
}

Result<void, CredentialError> FileCredentialStore::write(std::string_view service,
                                                         std::string_view account,
                                                         std::string_view secret) {
  if (!is_valid_utf8(service) || !is_valid_utf8(account) || !is_valid_utf8(secret)) {
    return std::unexpected(CredentialError::bad_data());
  }
  // The folder must come first, because the lock file lives inside it.
  if (auto ready = ensure_private_folder(folder_); !ready) return ready;
  auto lock = FileLock::acquire(folder_ / ".lock");
  if (!lock) return std::unexpected(CredentialError::failure(lock.error()));
  auto content = TRY(load(file_path()));
  auto& by_service = (content)[std::string(service)];
  // Indexing a new service creates a null value, which becomes an object here; an existing value
  // of another type is replaced too.
  if (!by_service.is_object()) by_service = ordered_json::object();
  by_service[std::string(account)] = std::string(secret);
  return save(folder_, file_path(), content);
}

Result<void, CredentialError> FileCredentialStore::remove(std::string_view service,
                                                          std::string_view account) {
  std::error_code ignored;
  // Checked before locking, since the folder that would hold the lock file may not exist yet.
  if (!fs::exists(file_path(), ignored)) return std::unexpected(CredentialError::not_found());
  auto lock = FileLock::acquire(folder_ / ".lock");
  if (!lock) return std::unexpected(CredentialError::failure(lock.error()));
  auto content = TRY(load(file_path()));
  const auto by_service = content.find(service);
  // erase returns the number of keys removed, so 0 means the account was not there and the file is
  // left untouched. Removing the last account leaves an empty object for the service.
  if (by_service == content.end() || !by_service->is_object() ||
      by_service->erase(std::string(account)) == 0) {
    return std::unexpected(CredentialError::not_found());
  }
  return save(folder_, file_path(), content);
}

}  // namespace tovanel
