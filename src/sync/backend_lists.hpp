#pragma once
// The backend's group list and per-group photo lists, read leniently: each
// field under alias keys tried in a fixed order, the array under envelope
// members, and unusable items left out.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/command_error.hpp"
#include "common/environment.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "core/service_unreachable.hpp"
#include "model/payload.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

// Why a backend request failed: 401, after which the caller renews the token
// and asks once more; no usable reply at all (the backend unreachable, gone
// before it answered, the transfer broken off, the time limit); or anything
// else. The last two carry the page's error.
struct BackendFetchError {
  enum class Kind { Unauthorized, Unreachable, Failed };
  Kind kind = Kind::Failed;
  CommandError error = CommandError::plain({});  // empty for Unauthorized
  // The transport's text of an Unreachable one: for the log, never the page.
  std::string cause{};

  static BackendFetchError unauthorized() { return {Kind::Unauthorized}; }
  static BackendFetchError failed(CommandError error) { return {Kind::Failed, std::move(error)}; }
  static BackendFetchError unreachable(const HttpFailure& failure) {
    return {Kind::Unreachable, unreachable_service_error(failure), failure.text};
  }
  // "error=<the page's error>", and " cause=<the transport's text>" where there is one.
  std::string log_text() const;
  friend bool operator==(const BackendFetchError&, const BackendFetchError&) = default;
};

template <class T>
using BackendFetchResult = Result<T, BackendFetchError>;

// GET /api/desktop/groups with the bearer token; the groups in reply order.
BackendFetchResult<std::vector<GroupSummary>> fetch_desktop_groups(HttpClient& client,
                                                                   const Environment& env,
                                                                   std::string_view access_token);

// One group object of the reply; none without a group id.
std::optional<GroupSummary> parse_backend_group(const nlohmann::json& item);

// GET /api/desktop/photos for one group, newer than `updated_after` when that
// is not blank. Items without a photo id are skipped with a line in
// "photo_sync.log".
BackendFetchResult<std::vector<PhotoItem>> fetch_group_photos(
    const AppDataDirs& dirs, const Clock& clock, const Environment& env, std::string_view group_id,
    const std::optional<std::string>& updated_after, HttpClient& client,
    std::string_view access_token);

// The object key of a path-style storage address: its non-blank path
// segments after the first (the bucket), joined by "/". None for a text that
// is not an absolute address or leaves fewer than two segments.
std::optional<std::string> object_key_from_url(std::string_view address);

}  // namespace tovanel
