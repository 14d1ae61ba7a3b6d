/*
 * Searches Openverse for gallery images and turns a reply into image records. A search builds the
 * address, fetches it under its own size limit, checks the status and only then parses the body.
 * The parser refuses doubled keys it cares about before it looks at the records, and a single bad
 * record fails the whole page, with its index in the message. A failed search ends as one of three
 * command errors: the request failed, the service refused, or the reply was unusable.
 */
#include "gallery/openverse_search.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/json_doubled_keys.hpp"
#include "common/result.hpp"
#include "common/url.hpp"
#include "storage/object_store/object_store.hpp"

namespace tovanel {

namespace {

using nlohmann::json;

constexpr std::string_view kResultsKey = "results";
// `url` comes first because it is the required one; the other four must keep the order of
// `optionals` in `read_image`.
constexpr std::array<std::string_view, 5> kImageKeys{"url", "filetype", "license", "creator",
                                                     "foreign_landing_url"};

// "/results/3/url" gives results, 3 and url; an empty pointer gives no tokens. Splitting comes
// before decoding, since a JSON pointer writes a slash inside a key as ~1.
std::vector<std::string> pointer_tokens(std::string_view pointer) {
  std::vector<std::string> tokens;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // the "/" before each token
    const auto end = pointer.find('/');
    tokens.push_back(json_pointer_key(pointer.substr(0, end)));
    pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
  }
  return tokens;
}

// `all_of` is true for an empty range, so the empty token is ruled out first.
bool is_index(std::string_view token) {
  return !token.empty() &&
         std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string element_name(std::size_t index) {
  return "`results[" + std::to_string(index) + "]`: ";
}

// A member the records read, given twice: the reader would keep only one.
std::optional<std::string> doubled_record_member(const std::vector<std::string>& doubled) {
  // Only pointers of one token or three matter: /results, or /results/3/url and its siblings. A
  // doubled key deeper down, or one such as /results/3/title, is passed over.
  for (const auto& pointer : doubled) {
    const auto tokens = pointer_tokens(pointer);
    if (tokens.size() == 1 && tokens[0] == kResultsKey) {
      return "duplicate field `results`";
    }
    if (tokens.size() == 3 && tokens[0] == kResultsKey && is_index(tokens[1]) &&
        std::find(kImageKeys.begin(), kImageKeys.end(), tokens[2]) != kImageKeys.end()) {
      return element_name(std::stoul(tokens[1])) + "duplicate field `" + tokens[2] + "`";
    }
  }
  return std::nullopt;
}

// Absent and null both give no value, while an empty string is kept as a value.
Result<std::optional<std::string>, std::string> optional_text(const json& record,
                                                              std::string_view key) {
  const auto member = record.find(key);
  if (member == record.end() || member->is_null()) return std::nullopt;
  if (!member->is_string()) {
    return std::unexpected("invalid type for `" + std::string(key) +
                           "`, expected a string or null");
  }
  return member->get<std::string>();
}

Result<OpenverseImage, std::string> read_image(const json& record) {
  if (!record.is_object())
    return std::unexpected(std::string("invalid type, expected struct OpenverseImage"));
  OpenverseImage image;
  const auto url = record.find("url");
  if (url == record.end()) return std::unexpected(std::string("missing field `url`"));
  if (!url->is_string())
    return std::unexpected(std::string("invalid type for `url`, expected a string"));
  image.url = url->get<std::string>();
  std::optional<std::string>* optionals[] = {&image.filetype, &image.license, &image.creator,
                                             &image.foreign_landing_url};
  // Index 0 is `url`, read above, so `optionals[0]` goes with `kImageKeys[1]`, the file type.
  for (std::size_t i = 0; i < 4; ++i) {
    auto text = TRY(optional_text(record, kImageKeys[i + 1]));
    *optionals[i] = std::move(text);
  }
  return image;
}

CommandError search_error(const char* code, std::string_view text) {
  return CommandError(code).with_param_str("error", text);
}

CommandError not_ok(long status) {
  return CommandError(kGallerySearchNotOk).with_status(static_cast<std::uint64_t>(status));
}

}  // namespace

Result<HttpClient, std::string> make_gallery_http_client(LocalAccess local_access) {
  return HttpClient::create({.total_timeout = kGalleryRequestTimeout,
                             .local_access = local_access,
                             .max_reply_bytes = kMaxObjectBytes,
                             .user_agent = std::string(kGalleryUserAgent),
                             .max_redirects = kGalleryMaxRedirects});
}

// The query is encoded so that an `&` in it becomes %26 and cannot start a parameter of its own.
std::string openverse_search_target(std::string_view query, std::uint32_t page) {
  return "/v1/images/?q=" + form_urlencode(query) +
         "&license=cc0&aspect_ratio=wide&size=large&mature=false&page_size=20&page=" +
         std::to_string(page);
}

Result<OpenverseSearchResponse, std::string> parse_openverse_search_response(
    std::string_view body) {
  auto parsed = TRY(parse_json_noting_doubled_keys(body));
  const json& value = parsed.value;
  if (!value.is_object()) {
    return std::unexpected(std::string("invalid type, expected struct OpenverseSearchResponse"));
  }
  if (auto doubled = doubled_record_member(parsed.doubled_keys)) {
    return std::unexpected(std::move(*doubled));
  }
  OpenverseSearchResponse response;
  const auto results = value.find(kResultsKey);
  // No `results` at all is a success with an empty list; a null `results` fails the array test
  // below.
  if (results == value.end()) return response;
  if (!results->is_array()) {
    return std::unexpected(std::string("invalid type for `results`, expected a sequence"));
  }
  response.results.reserve(results->size());
  for (std::size_t i = 0; i < results->size(); ++i) {
    auto image = read_image((*results)[i]);
    if (!image) return std::unexpected(element_name(i) + image.error());
    response.results.push_back(std::move(*image));
  }
  return response;
}

Result<std::vector<OpenverseImage>, CommandError> search_openverse_images(HttpClient& client,
                                                                          std::string_view api_base,
                                                                          std::string_view query,
                                                                          std::uint32_t page) {
  while (api_base.ends_with('/')) api_base.remove_suffix(1);
  // The target starts with "/", so slashes at the end of the base were cut to avoid a doubled one.
  const std::string url = std::string(api_base) + openverse_search_target(query, page);
  auto reply = client.fetch(url, kMaxSearchReplyBytes);
  if (!reply) {
    const HttpFailure& failure = reply.error();
    // The status had arrived: a refused search stays a refusal, whatever its body.
    if (failure.while_reading_body && !is_success_status(failure.status)) {
      return std::unexpected(not_ok(failure.status));
    }
    // A 200 reply whose body breaks off is an invalid response; a failure before the body is a
    // failed request.
    return std::unexpected(search_error(
        failure.while_reading_body ? kGallerySearchResponseInvalid : kGallerySearchRequestFailed,
        failure.text));
  }
  // Tested before parsing, so an error page is reported by its status and not as bad JSON.
  if (!is_success_status(reply->status)) return std::unexpected(not_ok(reply->status));
  auto response = parse_openverse_search_response(reply->body);
  if (!response)
    return std::unexpected(search_error(kGallerySearchResponseInvalid, response.error()));
  return std::move(response->results);
}

}  // namespace tovanel
