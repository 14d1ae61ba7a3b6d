/*
 * Fetches the group and photo lists from the backend and turns their loosely named JSON members
 * into GroupSummary and PhotoItem. Both fetches check in the same order: transport failure, status
 * 401, other statuses, JSON syntax, then the place of the list. A failure there ends the call,
 * while a single item without an id is dropped and the rest kept. Members are looked up under
 * several spellings in order of preference, and object_key_from_url supplies a storage key where
 * the reply has only an address.
 */
#include "sync/backend_lists.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "common/unicode_space.hpp"
#include "common/url.hpp"
#include "core/backend_endpoint.hpp"
#include "sync/sync_log.hpp"

namespace tovanel {

namespace {

using nlohmann::json;
using Keys = std::initializer_list<std::string_view>;

// The first member under `keys` holding a whole number of zero or more; one
// that does not fit 32 bits gives 0 and ends the search.
std::uint32_t first_count(const json& item, Keys keys) {
  for (const auto key : keys) {
    const auto member = item.find(key);
    // Negative numbers, fractions and numbers in quotes are passed over, and the next spelling is
    // tried. 4294967295 is kept, while 4294967296 gives 0.
    if (member == item.end() || !member->is_number_unsigned()) continue;
    const auto value = member->get<std::uint64_t>();
    return value > std::numeric_limits<std::uint32_t>::max() ? 0
                                                             : static_cast<std::uint32_t>(value);
  }
  return 0;
}

bool first_flag(const json& item, Keys keys) {
  for (const auto key : keys) {
    const auto member = item.find(key);
    // Only a JSON true or false counts; 1 or "true" is passed over and the next spelling is tried.
    if (member != item.end() && member->is_boolean()) return member->get<bool>();
  }
  return false;
}

// What the cover rules count as a web address: the lower-case scheme prefix,
// compared byte for byte after trimming.
bool is_web_address(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  return trimmed.starts_with("http://") || trimmed.starts_with("https://");
}

// The array of a list reply: the reply itself, else the first present
// envelope member. None for an empty list, an error for a non-array member.
Result<const json*, bool> locate_list(const json& reply, Keys envelope) {
  // The pointer leads into reply, which must outlive its use. A null pointer is a success that
  // means no list was there, so callers test the result first and the pointer second.
  if (reply.is_array()) return &reply;
  if (!reply.is_object()) return nullptr;
  for (const auto key : envelope) {
    const auto member = reply.find(key);
    if (member == reply.end()) continue;
    // The search stops at the first member present, whatever it holds: {"groups": null, "data":
    // []} is an error although data is an array. The false carries no meaning of its own.
    if (!member->is_array()) return std::unexpected(false);
    return &*member;
  }
  return nullptr;
}

// Gives the names without their values, so the log shows an item's shape but not its content. An
// empty object gives an empty text.
std::string member_names(const json& item) {
  if (!item.is_object()) return "non_object";
  std::string names;
  // The object keeps its keys in ascending byte order.
  for (const auto& [key, value] : item.items()) {
    if (!names.empty()) names.push_back(',');
    names += key;
  }
  return names;
}

std::optional<PhotoItem> parse_backend_photo(const json& item, std::string_view group_id) {
  auto photo_id = first_string_field(item, {"photoId", "photo_id", "id"});
  // The id is the one member an item must have; the others have a fallback or stay empty.
  if (!photo_id) return std::nullopt;
  PhotoItem photo;
  photo.photo_id = std::move(*photo_id);
  // The group the list was requested for stands in when the item names none.
  photo.group_id =
      first_string_field(item, {"groupId", "group_id"}).value_or(std::string(group_id));
  photo.uploader_id = first_string_field(item, {"uploaderId", "uploader_id", "memberId",
                                                "member_id", "userId", "user_id"})
                          .value_or("unknown");
  // Must come after uploader_id, which is its fallback: an item with neither a name nor an
  // uploader gets "unknown" for both.
  photo.uploader_name =
      first_string_field(item, {"uploaderName", "uploader_name", "photoName", "photo_name", "name"})
          .value_or(photo.uploader_id);
  photo.caption = first_string_field(item, {"caption", "message", "content"});
  photo.thumbnail_remote_url = first_string_field(
      item, {"thumbnailRemoteUrl", "thumbnail_remote_url", "thumbnailPath", "thumbnail_path"});
  photo.original_remote_url = first_string_field(
      item, {"originalRemoteUrl", "original_remote_url", "photoPath", "photo_path"});
  photo.thumbnail_object_key =
      first_string_field(item, {"thumbnailObjectKey", "thumbnail_object_key"});
  // A key the backend states wins; one is derived from the address only when it is missing, and
  // stays empty if the address yields none.
  if (!photo.thumbnail_object_key && photo.thumbnail_remote_url) {
    photo.thumbnail_object_key = object_key_from_url(*photo.thumbnail_remote_url);
  }
  photo.original_object_key =
      first_string_field(item, {"originalObjectKey", "original_object_key"});
  if (!photo.original_object_key && photo.original_remote_url) {
    photo.original_object_key = object_key_from_url(*photo.original_remote_url);
  }
  photo.liked_count =
      first_count(item, {"likedByCount", "liked_by_count", "likedCount", "liked_count"});
  photo.uploaded_at = first_string_field(
      item, {"uploadedAt", "uploaded_at", "createdAt", "created_at", "updatedAt", "updated_at"});
  photo.download_state = "none";
  return photo;
}

// The cast to unsigned char matters: where char is signed, bytes of 0x80 and above would be
// negative, pass the comparison and be cut off the ends of UTF-8 text.
std::string_view trim_url_padding(std::string_view text) {
  // As URL parsers do: C0 controls and blanks at both ends go.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<GroupSummary> parse_backend_group(const json& item) {
  auto group_id = first_string_field(item, {"groupId", "group_id", "id"});
  if (!group_id) return std::nullopt;
  GroupSummary group;
  group.group_id = std::move(*group_id);
  // Reads group.group_id, not the local group_id, which has been moved from by now.
  group.group_name =
      first_string_field(item, {"groupName", "group_name", "name"}).value_or(group.group_id);
  group.emoji =
      first_string_field(item, {"emoji", "groupEmoji", "group_emoji", "groupIcon", "group_icon"})
          .value_or("home");
  group.group_type = "remote";

  const auto cover =
      first_string_field(item, {"coverUrl", "groupCoverUrl", "cover_url", "group_cover_url",
                                "coverPath", "groupCoverPath", "cover_path", "group_cover_path"});
  const auto given_key = first_string_field(item, {"coverObjectKey", "groupCoverObjectKey",
                                                   "cover_object_key", "group_cover_object_key"});
  if (cover) {
    const bool web = is_web_address(*cover);
    group.cover_url = web ? std::string(trim_unicode_space(*cover)) : *cover;
    // A stated key comes before either derived one, also when the cover is a web address.
    if (given_key) {
      group.cover_object_key = given_key;
    } else if (!web) {
      // A storage path is the key itself.
      group.cover_object_key = std::string(trim_unicode_space(*cover));
    } else {
      // Can be none, for example when the path has a single segment; the group then has an address
      // without a key.
      group.cover_object_key = object_key_from_url(*cover);
    }
  } else {
    // Without a cover the stated key is taken alone, and may itself be none.
    group.cover_object_key = given_key;
  }

  group.member_count = first_count(item, {"memberCount", "member_count"});
  group.photo_count = first_count(item, {"photoCount", "photo_count"});
  group.is_owner = first_flag(item, {"isOwner", "is_owner", "owner"});
  group.is_shared = first_flag(item, {"isShared", "is_shared", "shared"});
  group.last_activity_at =
      first_string_field(item, {"lastActivityAt", "last_activity_at", "updatedAt", "updated_at"});
  return group;
}

std::string BackendFetchError::log_text() const {
  std::string text = "error=" + command_error_to_json(error);
  // The cause is added only when there is one, so the text does not end in an empty "cause=".
  if (!cause.empty()) text += " cause=" + cause;
  return text;
}

BackendFetchResult<std::vector<GroupSummary>> fetch_desktop_groups(HttpClient& client,
                                                                   const Environment& env,
                                                                   std::string_view access_token) {
  auto reply = client.get(backend_base_url(env) + "/api/desktop/groups", access_token);
  if (!reply) return std::unexpected(BackendFetchError::unreachable(reply.error()));
  // Tested before the general status check, which would otherwise report a refused token as an
  // ordinary load failure.
  if (reply->status == 401) return std::unexpected(BackendFetchError::unauthorized());
  if (!is_success_status(reply->status)) {
    return std::unexpected(BackendFetchError::failed(
        CommandError("AUTH_GROUPS_LOAD_FAILED")
            .with_param_u16("status", static_cast<std::uint16_t>(reply->status))));
  }
  // With exceptions off, a syntax error gives a discarded value, which has to be tested before
  // body is used.
  const auto body = json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) {
    return std::unexpected(BackendFetchError::failed(CommandError("AUTH_GROUPS_RESPONSE_INVALID")));
  }
  const auto list = locate_list(body, {"groups", "groupsSummary", "data"});
  if (!list) {
    return std::unexpected(
        BackendFetchError::failed(CommandError("AUTH_GROUPS_RESPONSE_FORMAT_INVALID")));
  }
  std::vector<GroupSummary> groups;
  // A reply that is valid JSON but holds no list counts as zero groups, not as an error.
  if (!*list) return groups;
  for (const auto& item : **list) {
    // Items without an id are left out without a log line, unlike in fetch_group_photos.
    if (auto group = parse_backend_group(item)) groups.push_back(std::move(*group));
  }
  return groups;
}

BackendFetchResult<std::vector<PhotoItem>> fetch_group_photos(
    const AppDataDirs& dirs, const Clock& clock, const Environment& env, std::string_view group_id,
    const std::optional<std::string>& updated_after, HttpClient& client,
    std::string_view access_token) {
  const auto failed = [](const CommandError& error) {
    return std::unexpected(BackendFetchError::failed(error));
  };
  // The base address comes from the environment, so it is parsed and written out again before the
  // query is added; a failure in either step is reported before a request is made.
  auto url = ParsedUrl::parse(backend_base_url(env) + "/api/desktop/photos");
  if (!url)
    return failed(CommandError("SYNC_PHOTOS_URL_BUILD_FAILED").with_param("error", url.error()));
  auto address = url->text();
  if (!address) {
    return failed(
        CommandError("SYNC_PHOTOS_URL_BUILD_FAILED").with_param("error", address.error()));
  }
  // Appended as written: the URL API would rewrite the escapes in lower case.
  *address += "?groupId=" + form_urlencode(group_id) + "&limit=1000&assetKind=thumbnail";
  if (updated_after) {
    // A blank cursor is left out, so the request is then the same as one without a cursor.
    if (const auto cursor = trim_unicode_space(*updated_after); !cursor.empty()) {
      *address += "&updatedAfter=" + form_urlencode(cursor);
    }
  }

  auto reply = client.get(*address, access_token);
  if (!reply) return std::unexpected(BackendFetchError::unreachable(reply.error()));
  if (reply->status == 401) return std::unexpected(BackendFetchError::unauthorized());
  if (!is_success_status(reply->status)) {
    return failed(CommandError("SYNC_PHOTOS_RESPONSE_NOT_SUCCESS")
                      .with_param_u16("status", static_cast<std::uint16_t>(reply->status)));
  }
  json body;
  try {
    // The throwing form is used here because the parser's message goes into the error as a
    // parameter.
    body = json::parse(reply->body);
  } catch (const json::exception& error) {  // a number past a double's range too
    return failed(
        CommandError("SYNC_PHOTOS_RESPONSE_PARSE_FAILED").with_param("error", error.what()));
  }
  // The order of the names matters: a non-array "result" is an error even if "data" after it holds
  // the photos.
  const auto list = locate_list(
      body, {"photos", "photoList", "items", "list", "rows", "result", "content", "data"});
  if (!list) return failed(CommandError("SYNC_PHOTOS_NOT_AN_ARRAY"));

  std::vector<PhotoItem> photos;
  if (!*list) return photos;
  // Counts by index because the log line names the position in the reply, which differs from the
  // position in photos once an item has been dropped.
  for (std::size_t index = 0; index < (*list)->size(); ++index) {
    const json& item = (**list)[index];
    if (auto photo = parse_backend_photo(item, group_id)) {
      photos.push_back(std::move(*photo));
      continue;
    }
    // An item at position 2 with only a caption and a path logs "group_id=g1 photo_parse_failed
    // index=2 keys=caption,photoPath". The loop then goes on with the next item.
    std::string message = "group_id=";
    message += group_id;
    message += " photo_parse_failed index=" + std::to_string(index) + " keys=";
    message += member_names(item);
    append_sync_log(dirs, message, clock);
  }
  return photos;
}

std::optional<std::string> object_key_from_url(std::string_view address) {
  const auto url = ParsedUrl::parse(trim_url_padding(address));
  if (!url) return std::nullopt;
  // Only the path is used, so a query such as a signature does not end up in the key. The segments
  // below are views into this text, which has to stay alive until the key is joined.
  const auto path = url->part(ParsedUrl::Part::Path);
  if (!path) return std::nullopt;
  std::vector<std::string_view> segments;
  std::string_view rest = *path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Blank pieces are dropped, so doubled, leading and trailing slashes leave no trace:
    // "/bucket//a/" gives the segments bucket and a.
    if (!is_blank(segment)) segments.push_back(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // The first segment is taken as the bucket and left out of the key, so at least one more is
  // needed. "/bucket/a/b.jpg" gives "a/b.jpg", while "/b.jpg" gives none.
  if (segments.size() < 2) return std::nullopt;
  std::string key;
  for (std::size_t i = 1; i < segments.size(); ++i) {
    if (i > 1) key.push_back('/');
    key += segments[i];
  }
  return key;
}

}  // namespace tovanel
