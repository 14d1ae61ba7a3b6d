/*
 * Wraps libcurl's URL handle in a move-only class and reads form values out of a query. parse()
 * fills the handle once, and the accessors then ask libcurl for one piece at a time. Each answer
 * is a string that libcurl allocated, held by CurlText just long enough to be copied. query_value
 * works on plain text and needs no handle.
 */
#include "common/url.hpp"

#include <curl/curl.h>

#include "common/text_escapes.hpp"

namespace tovanel {

struct ParsedUrl::Handle {
  struct Free {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  std::unique_ptr<CURLU, Free> url;
};

namespace {

// Owns a string from curl_url_get and gives it back with curl_free, on early returns too. Not
// copyable, as two owners would free it twice.
struct CurlText {
  char* text = nullptr;
  CurlText() = default;
  CurlText(const CurlText&) = delete;
  CurlText& operator=(const CurlText&) = delete;
  ~CurlText() { curl_free(text); }
};

CURLUPart curl_part(ParsedUrl::Part part) {
  switch (part) {
    case ParsedUrl::Part::Scheme:
      return CURLUPART_SCHEME;
    case ParsedUrl::Part::Host:
      return CURLUPART_HOST;
    case ParsedUrl::Part::Port:
      return CURLUPART_PORT;
    case ParsedUrl::Part::Path:
      return CURLUPART_PATH;
    case ParsedUrl::Part::Query:
      return CURLUPART_QUERY;
  }
  return CURLUPART_URL;
}

}  // namespace

// These members are defined here because unique_ptr needs the complete Handle to destroy it, and
// the header only declares it. A moved-from ParsedUrl holds no handle: it may be assigned to or
// destroyed, but not asked for parts.
ParsedUrl::ParsedUrl(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ParsedUrl::ParsedUrl(ParsedUrl&&) noexcept = default;
ParsedUrl& ParsedUrl::operator=(ParsedUrl&&) noexcept = default;
ParsedUrl::~ParsedUrl() = default;

Result<ParsedUrl, std::string> ParsedUrl::parse(std::string_view text) {
  auto handle = std::make_unique<Handle>();
  handle->url.reset(curl_url());
  if (!handle->url) return std::unexpected(std::string("out of memory"));
  const std::string terminated(text);
  // libcurl reads up to the first NUL, so without this check the rest of the address would be
  // dropped silently.
  if (terminated.size() != std::char_traits<char>::length(terminated.c_str())) {
    return std::unexpected(std::string("the address holds a NUL character"));
  }
  const CURLUcode parsed = curl_url_set(handle->url.get(), CURLUPART_URL, terminated.c_str(), 0);
  if (parsed != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(parsed)));
  return ParsedUrl(std::move(handle));
}

std::optional<std::string> ParsedUrl::part(Part which) const {
  CurlText value;
  // Makes an https address without a port answer "443"; the other parts need no flag.
  const unsigned flags = which == Part::Port ? CURLU_DEFAULT_PORT : 0;
  if (curl_url_get(handle_->url.get(), curl_part(which), &value.text, flags) != CURLUE_OK ||
      !value.text) {
    return std::nullopt;
  }
  return std::string(value.text);
}

std::optional<std::string> ParsedUrl::explicit_port() const {
  CurlText value;
  // The flag hides a port equal to the scheme's default, so an https address that spells out 443
  // gives none.
  if (curl_url_get(handle_->url.get(), CURLUPART_PORT, &value.text, CURLU_NO_DEFAULT_PORT) !=
          CURLUE_OK ||
      !value.text) {
    return std::nullopt;
  }
  return std::string(value.text);
}

Result<std::string, std::string> ParsedUrl::text() const {
  CurlText value;
  const CURLUcode got = curl_url_get(handle_->url.get(), CURLUPART_URL, &value.text, 0);
  if (got != CURLUE_OK || !value.text) return std::unexpected(std::string(curl_url_strerror(got)));
  return std::string(value.text);
}

// The result points into `query` and lives only as long as its text. "key=" gives an empty value,
// while "key" without "=" is passed over.
std::optional<std::string_view> query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // The "=" has to follow the key directly: for key "a", "ab=1&a=2" skips the first pair and
    // gives "2". The size test keeps the index in range.
    if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=') {
      return pair.substr(key.size() + 1);
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::string form_urlencode(std::string_view text) {
  return percent_encoded(text, kFormEncoding);
}

}  // namespace tovanel
