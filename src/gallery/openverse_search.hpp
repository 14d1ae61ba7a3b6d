#pragma once
// The starter gallery's image search on Openverse, and the one HTTP client a
// gallery command sends its searches and picture downloads with.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"

namespace tovanel {

// The API's base address; tests point it at a loopback server.
inline constexpr std::string_view kOpenverseApiBase = "https://api.openverse.org";
inline constexpr std::string_view kGalleryUserAgent = "Myrtel-Desktop";
inline constexpr std::chrono::seconds kGalleryRequestTimeout{60};
inline constexpr int kGalleryMaxRedirects = 5;
// A search reply is a page of twenty records; anything near this is not one.
inline constexpr std::size_t kMaxSearchReplyBytes = std::size_t{8} * 1024 * 1024;

inline constexpr const char* kGallerySearchRequestFailed = "GALLERY_SEARCH_REQUEST_FAILED";
inline constexpr const char* kGallerySearchNotOk = "GALLERY_SEARCH_NOT_OK";
inline constexpr const char* kGallerySearchResponseInvalid = "GALLERY_SEARCH_RESPONSE_INVALID";

// One search result, as the service sent it.
struct OpenverseImage {
  std::string url;
  std::optional<std::string> filetype{};
  std::optional<std::string> license{};
  std::optional<std::string> creator{};
  std::optional<std::string> foreign_landing_url{};
  friend bool operator==(const OpenverseImage&, const OpenverseImage&) = default;
};

struct OpenverseSearchResponse {
  std::vector<OpenverseImage> results{};
};

// 60 s per request, the gallery's User-Agent, at most 5 redirects. The
// pictures' addresses come from the search's replies, so every hop is https
// and off this machine unless `local_access` says otherwise (tests' servers). Bodies may be as
// large as a stored picture (kMaxObjectBytes); searches take less.
Result<HttpClient, std::string> make_gallery_http_client(LocalAccess local_access);

// "/v1/images/?q=…&license=cc0&aspect_ratio=wide&size=large&mature=false&page_size=20&page=…",
// the query form-encoded.
std::string openverse_search_target(std::string_view query, std::uint32_t page);

// A search reply's body: an object whose optional `results` is an array of
// image records. Other members are ignored; a record's own member given twice,
// a missing `url` or a member of the wrong kind invalidates the whole page.
Result<OpenverseSearchResponse, std::string> parse_openverse_search_response(std::string_view body);

// One GET of `api_base` (no trailing "/" needed) + the search target. The
// error is GALLERY_SEARCH_REQUEST_FAILED with
// `error`, GALLERY_SEARCH_NOT_OK with `status`, or GALLERY_SEARCH_RESPONSE_INVALID
// with `error` (also for a body over 8 MiB).
Result<std::vector<OpenverseImage>, CommandError> search_openverse_images(HttpClient& client,
                                                                          std::string_view api_base,
                                                                          std::string_view query,
                                                                          std::uint32_t page);

}  // namespace tovanel
