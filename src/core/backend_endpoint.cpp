/*
 * Picks the backend address from the environment or the built-in constant, and reads error texts
 * and token types out of replies. server_error_message parses the body and leaves the choice of
 * field to first_string_field, whose key order decides which text wins.
 */
#include "core/backend_endpoint.hpp"

#include "common/json_text.hpp"
#include "common/unicode_space.hpp"

namespace tovanel {

std::string backend_base_url(const Environment& env) {
  // Unset, ill-formed or slash-only values such as "///" fall through to the built-in address.
  if (auto value = env.get("MYRTEL_BACKEND_URL"); value && is_valid_utf8(*value)) {
    std::string_view trimmed = *value;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::string(kBuiltInBackendUrl);
}

std::optional<std::string> server_error_message(std::string_view body) {
  const auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  // A body that is not JSON ends here without an exception.
  if (value.is_discarded()) return std::nullopt;
  return first_string_field(value, {"message", "error", "errorMessage", "detail", "msg"});
}

std::optional<std::string> first_string_field(const nlohmann::json& value,
                                              std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return std::nullopt;
  for (const auto key : keys) {
    const auto member = value.find(key);
    // A number under "message" is skipped and "error" is tried next, whereas a blank "message"
    // string stops the search.
    if (member == value.end() || !member->is_string()) continue;
    const auto& text = member->get_ref<const std::string&>();
    if (is_blank(text)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

bool is_bearer_token_type(std::string_view text) {
  constexpr std::string_view kBearer = "bearer";
  if (text.size() != kBearer.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Folds ASCII letters only, so the locale has no influence.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBearer[i]) return false;
  }
  return true;
}

}  // namespace tovanel
