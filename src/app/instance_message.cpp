/*
 * Writes and reads the text of the hand-over. Reading decodes and trims the bytes, then tries the
 * VIEW: form before the decimal start time; whatever fits neither becomes monostate, which the
 * listener drops.
 */
#include "app/instance_message.hpp"

#include <chrono>
#include <cstdint>

#include "common/decimal_text.hpp"
#include "common/unicode_space.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

std::string view_request_message(std::string_view path) {
  return "VIEW:" + std::string(path) + "\n";
}

std::string activation_message(const Clock& clock) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  // A clock set before 1970 is sent as 0, since the reader parses an unsigned number.
  return std::to_string(seconds < 0 ? 0 : seconds);
}

InstanceRequest interpret_instance_message(
    std::string_view bytes, const Clock& clock,
    const std::function<bool(const std::string&)>& is_viewable_file) {
  const std::string decoded = utf8_lossy(bytes);
  const std::string_view text = trim_unicode_space(decoded);
  if (text.size() > 4 && text.starts_with("VIEW:")) {
    std::string path(trim_unicode_space(text.substr(5)));
    if (!path.empty() && is_viewable_file(path)) return OpenViewRequest{std::move(path)};
    // A VIEW: message with an unusable path ends here and does not show the main window instead.
    return std::monostate{};
  }
  if (text.empty()) return std::monostate{};
  const auto sent = parse_decimal<std::uint64_t>(text);
  if (!sent) return std::monostate{};
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
  if (now < 0) return std::monostate{};
  const auto now_seconds = static_cast<std::uint64_t>(now);
  // Guards the unsigned subtraction from wrapping. At now = 103, a start sent at 100 has age 3 and
  // shows the window; one sent at 98 has age 5 and is ignored.
  const std::uint64_t age = *sent > now_seconds ? 0 : now_seconds - *sent;
  if (age <= 4) return ShowMainRequest{};
  return std::monostate{};
}

}  // namespace tovanel
