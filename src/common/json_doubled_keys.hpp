#pragma once
// JSON text read with a note of every member whose key appears twice in its
// object. A parsed value keeps only one of them, so strict readers must learn
// of the repeat while the text is parsed.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tovanel {

struct ParsedJson {
  nlohmann::json value;
  // JSON Pointers (RFC 6901) of the repeated members, in text order: "/a/0/b".
  std::vector<std::string> doubled_keys;
};

// Exactly one JSON value with white space around it; the parser's message otherwise.
Result<ParsedJson, std::string> parse_json_noting_doubled_keys(std::string_view text);

// A record's text: as above, and a member of the top-level object named in
// `record_keys` given twice fails, naming it. Other repeated keys are skipped
// as the record skips them.
Result<nlohmann::json, std::string> parse_record_text(
    std::string_view text, std::span<const std::string_view> record_keys);

// One reference token of a JSON Pointer: "~" as "~0", "/" as "~1".
std::string json_pointer_token(std::string_view key);
std::string json_pointer_key(std::string_view token);

}  // namespace tovanel
