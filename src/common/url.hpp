#pragma once
// Absolute addresses, parsed and written by libcurl's URL API, and the form
// encoding of query values.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

class ParsedUrl {
 public:
  enum class Part { Scheme, Host, Port, Path, Query };

  // An absolute address with a scheme libcurl knows; the parser's message otherwise.
  static Result<ParsedUrl, std::string> parse(std::string_view text);

  ParsedUrl(ParsedUrl&&) noexcept;
  ParsedUrl& operator=(ParsedUrl&&) noexcept;
  ~ParsedUrl();

  // The part as it stands in the parsed address, percent-escapes kept; the
  // port is the scheme's default when the address names none. None when absent.
  std::optional<std::string> part(Part which) const;

  // The port when the address names one other than its scheme's default.
  std::optional<std::string> explicit_port() const;

  // The whole address as text.
  Result<std::string, std::string> text() const;

 private:
  struct Handle;
  explicit ParsedUrl(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// The value of the first `key=value` pair of `query` (an address's text after
// its "?", without its fragment), as it stands, percent-escapes kept. None
// when no pair has that key.
std::optional<std::string_view> query_value(std::string_view query, std::string_view key);

// application/x-www-form-urlencoded: ASCII letters, digits and * - . _ stay,
// a blank becomes "+", every other byte "%XX" with upper-case hex digits.
std::string form_urlencode(std::string_view text);

}  // namespace tovanel
