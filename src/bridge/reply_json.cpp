/*
 * Renders values as JSON text, one overload per type, and hands a failed write back as the error
 * value of ReplyText. The string overloads check UTF-8 themselves before appending, while both
 * nlohmann overloads share one helper.
 */
#include "bridge/reply_json.hpp"

#include "common/json_text.hpp"

namespace tovanel {

namespace {

// With its default settings dump() throws on a string that is not valid UTF-8; catching that here
// turns it into an ordinary error.
template <class Json>
ReplyText dump_compact(const Json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

ReplyText reply_json(std::monostate) {
  return std::string("null");
}

ReplyText reply_json(std::uint32_t value) {
  return std::to_string(value);
}

ReplyText reply_json(std::uint64_t value) {
  return std::to_string(value);
}

ReplyText reply_json(const std::string& value) {
  if (!is_valid_utf8(value)) return std::unexpected(std::string("text is not valid UTF-8"));
  std::string out;
  append_json_string(out, value);
  return out;
}

ReplyText reply_json(const std::vector<std::string>& values) {
  std::string out = "[";
  for (const auto& value : values) {
    if (!is_valid_utf8(value)) return std::unexpected(std::string("text is not valid UTF-8"));
    // Even an empty string adds two quotes, so a size above 1 means an element came before: "" and
    // "a" give ["","a"].
    if (out.size() > 1) out.push_back(',');
    append_json_string(out, value);
  }
  out.push_back(']');
  return out;
}

ReplyText reply_json(const nlohmann::json& value) {
  return dump_compact(value);
}

ReplyText reply_json(const nlohmann::ordered_json& value) {
  return dump_compact(value);
}

// The text goes out unchecked, so it must already be valid JSON.
ReplyText reply_json(JsonText value) {
  return std::move(value.text);
}

}  // namespace tovanel
