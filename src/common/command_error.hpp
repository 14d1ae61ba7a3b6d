#pragma once
// The one error value of every command: a constant code plus named parameters,
// sent to the page as compact JSON text; or, for a lower layer's description
// the page shows as it comes, that text alone without a code.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace tovanel {

class CommandError {
 public:
  using ParamValue = std::variant<std::string, std::uint64_t>;
  // Keys sort by their UTF-8 bytes: std::string compares as unsigned chars.
  using Params = std::map<std::string, ParamValue, std::less<>>;

  // `code` must be a compile-time constant such as "USER_NOT_SIGNED_IN".
  explicit CommandError(std::string_view code) : code_(code) {}
  explicit CommandError(const char* code) : code_(code) {}
  // A code held in a string would dangle; a text is a plain failure.
  explicit CommandError(const std::string&) = delete;
  explicit CommandError(std::string&&) = delete;

  // A failure without a code whose reply is `text` itself.
  static CommandError plain(std::string text);

  CommandError with_param(std::string key, std::string value) &&;
  CommandError with_param_str(std::string key, std::string_view value) &&;
  CommandError with_param_u64(std::string key, std::uint64_t value) &&;
  CommandError with_param_u32(std::string key, std::uint32_t value) &&;
  CommandError with_param_u16(std::string key, std::uint16_t value) &&;
  CommandError with_status(std::uint64_t status) &&;

  // Empty for a plain failure.
  std::string_view code() const { return code_; }
  const Params& params() const { return params_; }
  bool is_plain() const { return code_.empty(); }
  // The text of a plain failure; empty for a coded one.
  const std::string& plain_text() const { return text_; }

  friend bool operator==(const CommandError&, const CommandError&) = default;

 private:
  CommandError set(std::string key, ParamValue value) &&;

  std::string_view code_;
  Params params_;
  std::string text_;
};

// Codes that many commands share.
inline constexpr const char* kUserNotSignedIn = "USER_NOT_SIGNED_IN";
inline constexpr const char* kAppDataInitFailed = "APP_DATA_INIT_FAILED";

// {"code":"…","params":{…}} without white space; "params" only when non-empty.
// A parameter value that is not valid UTF-8 is written with each ill-formed
// sequence as U+FFFD. A code or key that is not UTF-8 cannot be written: the
// result is then {"code":"…"} alone. Only for coded failures: the bridge sends a
// plain one as its text.
std::string command_error_to_json(const CommandError& error);

// The text the page receives, and logs and test messages show: a plain
// failure's text, else the JSON text.
std::string text(const CommandError& error);

// Writes text(error), for test messages.
std::ostream& operator<<(std::ostream& out, const CommandError& error);

}  // namespace tovanel
