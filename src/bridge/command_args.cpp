/*
 * Reads named values out of a call's argument object and turns each mismatch into a rejection text
 * naming the argument and the command. The readers share one path: lookup() finds the value, the
 * required or optional variant decides what absence means, and the reader then checks the JSON
 * type before converting. Nothing is coerced between types, and list readers stop at the first bad
 * element. doubled_record_member() works from the call's list of repeated keys instead, because
 * the parsed value no longer shows them.
 */
#include "bridge/command_args.hpp"

#include <limits>

#include "common/failure_of.hpp"
#include "common/joined_text.hpp"
#include "common/json_doubled_keys.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

using nlohmann::json;

// How the reasons name what the page sent instead.
std::string_view describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number with a fraction or an exponent";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "binary data";
  }
}

std::string expected_but(std::string_view wanted, const json& found) {
  return "expected " + std::string(wanted) + ", found " + std::string(describe(found));
}

// The value under `key`; none when the key is absent. Fails only when the page
// sent no argument object at all.
ArgResult<const json*> lookup(const CommandCall& call, std::string_view key) {
  if (!call.args.is_object()) {
    return std::unexpected(
        invalid_args_text(call.name, key, "the arguments are not a JSON object"));
  }
  const auto it = call.args.find(key);
  // A null pointer means the key is absent, which is not yet an error. Otherwise the pointer leads
  // into call.args and is good only while those arguments stay unchanged.
  if (it == call.args.end()) return nullptr;
  return &*it;
}

ArgResult<const json*> lookup_optional(const CommandCall& call, std::string_view key) {
  auto value = lookup(call, key);
  // Only the optional readers treat an explicit null as absent. The required ones pass it on to
  // their type check, which answers, for example, "expected a string, found null".
  if (value && *value && (**value).is_null()) return nullptr;
  return value;
}

std::optional<std::string> text_list_problem(const json& value) {
  if (!value.is_array()) return expected_but("an array of strings", value);
  // For ["a", 3] the reason is "expected a string at index 1, found an integer". An empty array
  // has no problem.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_string()) {
      return expected_but("a string at index " + std::to_string(i), value[i]);
    }
  }
  return std::nullopt;
}

ArgResult<std::vector<std::string>> text_list(const CommandCall& call, std::string_view key,
                                              const json& value) {
  // Checked first because get() below throws when an element is not a string.
  if (auto problem = text_list_problem(value)) {
    return std::unexpected(invalid_args_text(call.name, key, *problem));
  }
  return value.get<std::vector<std::string>>();
}

// A list element as read_u32_arg reads a value, or the reason it is not one.
ArgResult<std::uint32_t> u32_of(const json& number) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (number.is_number_unsigned()) {
    const auto n = number.get<std::uint64_t>();
    if (n <= kMax) return static_cast<std::uint32_t>(n);
  } else if (number.is_number_integer()) {
    // Parsed text gives unsigned numbers; values built in code may be signed.
    const auto n = number.get<std::int64_t>();
    if (n >= 0 && n <= std::int64_t{kMax}) return static_cast<std::uint32_t>(n);
  } else {
    return std::unexpected(expected_but("an unsigned 32-bit integer", number));
  }
  // Reached by integers outside the range, such as 4294967296 or -5. The text leaves out key and
  // command, since the list reader adds them along with the index.
  return std::unexpected("integer " + number.dump() +
                         " out of range for an unsigned 32-bit integer");
}

}  // namespace

std::optional<std::string> doubled_record_member(const CommandCall& call, std::string_view key) {
  // The key is escaped as the pointers are, so that a "/" within it is not taken for a separator.
  // The closing slash keeps the key "a" from matching "/ab/x".
  const std::string prefix = joined_text({"/", json_pointer_token(key), "/"});
  for (const auto& pointer : call.doubled_keys) {
    if (!pointer.starts_with(prefix)) continue;
    const std::string_view member = std::string_view(pointer).substr(prefix.size());
    // A slash left in the rest means a deeper member: for the key "r", "/r/x" yields "x", while
    // "/r/x/0/y" is passed over. The first match in the list is returned.
    if (member.find('/') == std::string_view::npos) return json_pointer_key(member);
  }
  return std::nullopt;
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

ArgResult<const json*> required_arg_value(const CommandCall& call, std::string_view key) {
  auto value = lookup(call, key);
  // Turns absence into an error, so a successful result is never a null pointer and callers may
  // dereference it without a check.
  if (value && !*value) {
    std::string reason = "command ";
    reason.append(call.name).append(" missing required key ").append(key);
    return std::unexpected(invalid_args_text(call.name, key, reason));
  }
  return value;
}

ArgResult<std::string> read_text_arg(const CommandCall& call, std::string_view key) {
  auto value = TRY(required_arg_value(call, key));
  if (!(*value).is_string()) {
    return std::unexpected(invalid_args_text(call.name, key, expected_but("a string", *value)));
  }
  return (*value).get<std::string>();
}

ArgResult<std::optional<std::string>> read_optional_text_arg(const CommandCall& call,
                                                             std::string_view key) {
  auto value = TRY(lookup_optional(call, key));
  // Absent and null both end here as none; an empty string goes on and is returned as a present,
  // empty value.
  if (!value) return std::optional<std::string>();
  if (!(*value).is_string()) {
    return std::unexpected(invalid_args_text(call.name, key, expected_but("a string", *value)));
  }
  return (*value).get<std::string>();
}

ArgResult<std::uint32_t> read_u32_arg(const CommandCall& call, std::string_view key) {
  auto value = TRY(required_arg_value(call, key));
  const json& number = *value;
  // The parser keeps the literal's kind: 1.0 and 1e3 arrive as floats, so a
  // float here always was written with a decimal point or an exponent, and a
  // signed integer with a minus sign ("-0" included).
  if (number.is_number_unsigned()) {
    const auto n = number.get<std::uint64_t>();
    // A larger value, from 4294967296 up, falls through to the out-of-range text at the end.
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  } else if (number.is_number_integer()) {
    // Needs its own reason: the stored value is plain 0 and dump() would print it without the
    // sign, giving the puzzling "integer 0 out of range". Other negative numbers, such as -5,
    // print properly in the last message.
    if (number.get<std::int64_t>() == 0) {
      return std::unexpected(invalid_args_text(
          call.name, key,
          "integer -0 has a minus sign, not allowed for an unsigned 32-bit integer"));
    }
  } else {
    return std::unexpected(
        invalid_args_text(call.name, key, expected_but("an unsigned 32-bit integer", number)));
  }
  return std::unexpected(invalid_args_text(
      call.name, key, "integer " + number.dump() + " out of range for an unsigned 32-bit integer"));
}

ArgResult<bool> read_bool_arg(const CommandCall& call, std::string_view key) {
  auto value = TRY(required_arg_value(call, key));
  // Numbers and strings are refused, so neither 1 nor "true" counts as true.
  if (!(*value).is_boolean()) {
    return std::unexpected(invalid_args_text(call.name, key, expected_but("a boolean", *value)));
  }
  return (*value).get<bool>();
}

ArgResult<std::optional<bool>> read_optional_bool_arg(const CommandCall& call,
                                                      std::string_view key) {
  auto value = TRY(lookup_optional(call, key));
  // None stays distinct from false, so the caller can tell an omitted flag from one switched off.
  if (!value) return std::optional<bool>();
  if (!(*value).is_boolean()) {
    return std::unexpected(invalid_args_text(call.name, key, expected_but("a boolean", *value)));
  }
  return (*value).get<bool>();
}

ArgResult<std::vector<std::string>> read_text_list_arg(const CommandCall& call,
                                                       std::string_view key) {
  auto value = TRY(required_arg_value(call, key));
  return text_list(call, key, *value);
}

ArgResult<std::optional<std::vector<std::string>>> read_optional_text_list_arg(
    const CommandCall& call, std::string_view key) {
  auto value = TRY(lookup_optional(call, key));
  // None is not the same as an empty list: [] is returned as a present list without elements.
  if (!value) return std::optional<std::vector<std::string>>();
  return text_list(call, key, *value);
}

ArgResult<std::optional<std::vector<std::uint32_t>>> read_optional_u32_list_arg(
    const CommandCall& call, std::string_view key) {
  auto value = TRY(lookup_optional(call, key));
  if (!value) return std::optional<std::vector<std::uint32_t>>();
  const json& list = *value;
  if (!list.is_array()) {
    return std::unexpected(invalid_args_text(
        call.name, key, expected_but("an array of unsigned 32-bit integers", list)));
  }
  std::vector<std::uint32_t> numbers;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto number = u32_of(list[i]);
    // One bad element refuses the whole list. [7, null] ends with "at index 1: expected an
    // unsigned 32-bit integer, found null", as null counts as none only for the list itself.
    if (!number) {
      return std::unexpected(invalid_args_text(
          call.name, key, "at index " + std::to_string(i) + ": " + number.error()));
    }
    numbers.push_back(*number);
  }
  return numbers;
}

}  // namespace tovanel
