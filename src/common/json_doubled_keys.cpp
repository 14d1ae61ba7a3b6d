/*
 * Parses JSON while watching the parser's events, so that a key repeated within one object is
 * noted as a JSON Pointer before the parsed value drops the repeat. A stack of frames follows the
 * open objects and arrays, and the pointer is spelled from it. parse_record_text() builds on this
 * and refuses only repeats of a record's own top-level keys.
 */
#include "common/json_doubled_keys.hpp"

#include <algorithm>
#include <cstddef>
#include <set>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

using nlohmann::json;

// Where the parser is: one frame per open object or array, each knowing which
// of its children is being read.
struct Frame {
  bool is_object = false;
  // Keys met so far in this object; arrays leave it empty.
  std::set<std::string, std::less<>> keys{};
  std::string key{};
  std::size_t index = 0;
};

// Spells the path through the outermost `count` frames: an object at key "a", an array at index 0
// and an object at key "b" give "/a/0/b".
std::string pointer_below(const std::vector<Frame>& frames, std::size_t count) {
  std::string pointer;
  for (std::size_t i = 0; i < count; ++i) {
    pointer.push_back('/');
    pointer +=
        frames[i].is_object ? json_pointer_token(frames[i].key) : std::to_string(frames[i].index);
  }
  return pointer;
}

}  // namespace

std::string json_pointer_token(std::string_view key) {
  std::string token;
  for (const char c : key) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token.push_back(c);
    }
  }
  return token;
}

// Decodes in a single pass, so "~01" becomes "~1" and is not decoded again to "/". A "~" not
// followed by 0 or 1 is kept as it is.
std::string json_pointer_key(std::string_view token) {
  std::string key{};
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      key.push_back(token[i + 1] == '0' ? '~' : '/');
      ++i;
    } else {
      key.push_back(token[i]);
    }
  }
  return key;
}

Result<ParsedJson, std::string> parse_json_noting_doubled_keys(std::string_view text) {
  ParsedJson parsed;
  std::vector<Frame> frames;
  // Moves an enclosing array on to its next index; in an object the next key event does that work.
  const auto element_done = [&frames] {
    if (!frames.empty() && !frames.back().is_object) ++frames.back().index;
  };
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& value) {
    switch (event) {
      case json::parse_event_t::object_start:
        frames.push_back(Frame{.is_object = true});
        break;
      case json::parse_event_t::array_start:
        frames.push_back(Frame{.is_object = false});
        break;
      case json::parse_event_t::key: {
        Frame& top = frames.back();
        top.key = value.get<std::string>();
        // A key given three times is noted twice, once for each repeat.
        if (!top.keys.insert(top.key).second) {
          parsed.doubled_keys.push_back(pointer_below(frames, frames.size()));
        }
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The pop comes first, because the closed container is itself an element of the frame
        // below. After the outermost one closes, no frame is left.
        frames.pop_back();
        element_done();
        break;
      case json::parse_event_t::value:
        element_done();
        break;
    }
    // True keeps every value in the result; the callback only watches.
    return true;
  };
  try {
    parsed.value = json::parse(text.begin(), text.end(), watch);
  } catch (const json::exception& error) {
    // A number too large for a double is an out-of-range error, not a parse error.
    return std::unexpected(std::string(error.what()));
  }
  return parsed;
}

Result<json, std::string> parse_record_text(std::string_view text,
                                            std::span<const std::string_view> record_keys) {
  auto parsed = TRY(parse_json_noting_doubled_keys(text));
  for (const auto& pointer : parsed.doubled_keys) {
    // Only members of the top-level object: "/key" with no further token.
    if (pointer.find('/', 1) != std::string::npos) continue;
    // A "/" inside a key is written "~1", so "/a~1b" passes the check above as the top-level key
    // "a/b", which is decoded here to compare with the plain names.
    const std::string key = json_pointer_key(std::string_view(pointer).substr(1));
    if (std::find(record_keys.begin(), record_keys.end(), key) != record_keys.end()) {
      return std::unexpected("duplicate field `" + key + "`");
    }
  }
  return std::move(parsed.value);
}

}  // namespace tovanel
