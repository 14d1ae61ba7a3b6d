#pragma once
// The update channel's client: fetches the release document, and downloads,
// verifies and installs a package. Only one install runs at a time.
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/http_client.hpp"
#include "common/result.hpp"
#include "common/semantic_version.hpp"
#include "core/service_unreachable.hpp"
#include "core/update_service.hpp"
#include "update/minisign.hpp"
#include "update/update_manifest.hpp"

namespace tovanel {

inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} * 1024 * 1024;
inline constexpr std::size_t kMaxPackageBytes = std::size_t{512} * 1024 * 1024;

struct UpdaterConfig {
  std::string endpoint;  // https only
  MinisignPublicKey key;
  std::string running_version_text;
  SemanticVersion running_version;
  // The program's executable, resolved at start; its folder is replaced.
  std::filesystem::path executable;
  // Certificate authorities to trust instead of the system's.
  std::optional<std::filesystem::path> ca_file;
  std::chrono::milliseconds check_timeout{30'000};
  std::chrono::milliseconds download_timeout{30 * 60'000};
  std::size_t max_manifest_bytes = kMaxManifestBytes;
  std::size_t max_package_bytes = kMaxPackageBytes;
};

class Updater final : public UpdateService {
 public:
  // `log` receives the reasons the page's codes do not carry.
  Updater(UpdaterConfig config, std::ostream& log);

  // Removes what interrupted installs left beside the program's folder; run
  // at start and before each install. What cannot be removed is logged.
  void remove_unpacking_leftovers();

  Result<nlohmann::json, CommandError> check() override;
  Result<void, CommandError> download_and_install(
      std::uint32_t rid, const std::function<void(std::string_view message)>& progress) override;

 private:
  Result<HttpClient, CommandError> client(std::chrono::milliseconds timeout, std::size_t max_bytes,
                                          const char* code) const;
  Result<void, CommandError> install(const UpdateRelease& release,
                                     const std::function<void(std::string_view)>& progress);
  CommandError logged(const char* code, const std::string& reason);
  // `code` with the service's error for a request that got no reply; the
  // transport's text goes to the log.
  CommandError unanswered(const char* code, std::string_view request, const HttpFailure& failure);

  const UpdaterConfig config_;
  std::ostream& log_;
  std::mutex mutex_;  // guards the members below and the log
  std::map<std::uint32_t, UpdateRelease> found_;
  std::uint32_t next_rid_ = 1;
  bool installing_ = false;
};

}  // namespace tovanel
