/*
 * Turns the JSON text a page posts into a CommandCall, and builds the reply and event texts that
 * go back. Decoding is one pass: the parser's events drive NestingLimitedReader, which builds the
 * value and notes excess nesting and repeated keys; decode_bridge_message then checks the finished
 * value and picks the refusal to give. The reply and script builders keep no state. EventListeners
 * is separate bookkeeping that maps an event name to the ids still listening to it.
 */
#include "bridge/bridge_message.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "common/json_doubled_keys.hpp"
#include "common/json_text.hpp"

namespace tovanel {

namespace {

using Json = nlohmann::json;

// Builds the message's value as the JSON reader would, except that an array or
// object nested deeper than kMaxBridgeNesting is read to its end but stored as
// null: copying, comparing and writing JSON all recurse. Remembers where the
// first such value was: under which argument, if under "args". Notes every key
// given twice in its object, since the value keeps only the last.
class NestingLimitedReader {
 public:
  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(Json::number_integer_t v) { return value(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
  bool string(Json::string_t& v) { return value(std::move(v)); }
  bool binary(Json::binary_t& v) { return value(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Keys inside a skipped container are ignored, so key_ still names the slot that close() fills
  // with null. The repeat check works because this key's own value has not arrived yet: contains()
  // can only find an earlier member.
  bool key(Json::string_t& key) {
    if (skipped_from_ != 0) return true;
    if (open_.back()->contains(key)) doubled_keys_.push_back(pointer_to(key));
    if (depth_ == 1) top_key_ = key;
    if (depth_ == 2 && top_key_ == "args") arg_key_ = key;
    key_ = std::move(key);
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

  Json take() { return std::move(root_); }
  // JSON Pointers of the repeated members, in text order: "/args/a/0/b".
  std::vector<std::string> take_doubled_keys() { return std::move(doubled_keys_); }
  bool too_deep() const { return too_deep_; }
  // The argument under which the first value too deep was; none when it was
  // elsewhere in the message.
  const std::optional<std::string>& too_deep_argument() const { return too_deep_argument_; }

 private:
  // Stores a value in the innermost open container, or as the root, and returns its address for
  // open() to keep. Addresses in open_ stay valid because an array gets no new element while a
  // child of it is open, and object members do not move when others are added.
  Json* place(Json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }
  bool value(Json v) {
    if (skipped_from_ == 0) place(std::move(v));
    return true;
  }
  bool open(Json container) {
    // Counted even while skipping, so that close() can tell which end belongs to the skipped
    // container.
    ++depth_;
    if (skipped_from_ != 0) return true;
    // The root is depth 1 and the args object depth 2, so an argument may hold 126 levels of its
    // own; the next opens at depth 129 and is skipped.
    if (depth_ > kMaxBridgeNesting) {
      skipped_from_ = depth_;
      if (!too_deep_) {
        too_deep_ = true;
        if (top_key_ == "args" && depth_ > 2) too_deep_argument_ = arg_key_;
      }
      return true;
    }
    if (open_.empty()) {
      // The root sits in no parent; its empty token keeps tokens_ as long as open_, and
      // pointer_to() starts at 1 to pass over it.
      tokens_.emplace_back();
    } else {
      const Json& parent = *open_.back();
      // Must be taken before place() adds the container: the array's size is then the index the
      // new element will get.
      tokens_.push_back(parent.is_array() ? std::to_string(parent.size())
                                          : json_pointer_token(key_));
    }
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    const std::size_t closing = depth_--;
    if (skipped_from_ == 0) {
      open_.pop_back();
      tokens_.pop_back();
    } else if (closing == skipped_from_) {
      skipped_from_ = 0;
      place(nullptr);
    }
    return true;
  }

  std::string pointer_to(std::string_view key) const {
    std::string pointer;
    // In {"args":{"a":[{"b":1,"b":2}]}} the tokens are "", "args", "a" and "0" when the second "b"
    // comes, which gives "/args/a/0/b".
    for (std::size_t i = 1; i < tokens_.size(); ++i) pointer += "/" + tokens_[i];
    return pointer + "/" + json_pointer_token(key);
  }

  Json root_;
  std::vector<Json*> open_;          // the containers being filled, innermost last
  std::vector<std::string> tokens_;  // where each of them sits in its parent
  std::vector<std::string> doubled_keys_;
  std::string key_;
  std::size_t depth_ = 0;
  std::size_t skipped_from_ = 0;  // the depth of the container being skipped
  std::string top_key_;
  std::string arg_key_;
  bool too_deep_ = false;
  std::optional<std::string> too_deep_argument_;
};

}  // namespace

Result<CommandCall, std::string> decode_bridge_message(std::string_view message,
                                                       std::string window_label) {
  constexpr std::string_view kMalformed = "malformed command message";
  // The page's script never sends one; a NUL would cut the text for C readers.
  if (message.find('\0') != std::string_view::npos) return std::unexpected(std::string(kMalformed));
  NestingLimitedReader reader;
  if (!Json::sax_parse(message, &reader)) return std::unexpected(std::string(kMalformed));
  Json json = reader.take();
  if (!json.is_object()) return std::unexpected(std::string(kMalformed));
  const auto cmd = json.find("cmd");
  if (cmd == json.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return std::unexpected("command message without a command name");
  }
  CommandCall call;
  call.name = cmd->get<std::string>();
  call.window_label = std::move(window_label);
  if (const auto args = json.find("args"); args != json.end() && !args->is_null()) {
    if (!args->is_object()) {
      return std::unexpected("invalid args for command " + call.name + ": not an object");
    }
    // Asked before too_deep() below, so that the refusal can name the argument. Excess nesting
    // first met elsewhere gets the general text.
    if (const auto& argument = reader.too_deep_argument()) {
      return std::unexpected("invalid args `" + *argument + "` for command `" + call.name +
                             "`: nesting deeper than " + std::to_string(kMaxBridgeNesting) +
                             " levels");
    }
    call.args = std::move(*args);
    constexpr std::string_view kArgs = "/args/";
    for (auto& pointer : reader.take_doubled_keys()) {
      // Cuts "/args/a/0/b" to "/a/0/b", the form doubled_record_member() matches. Repeats outside
      // the arguments, such as a second "cmd", are dropped.
      if (pointer.starts_with(kArgs)) call.doubled_keys.push_back(pointer.substr(kArgs.size() - 1));
    }
  }
  if (reader.too_deep()) return std::unexpected(std::string(kMalformed));
  return call;
}

std::string bridge_reply_resolved(std::string_view json) {
  std::string reply = R"({"ok":true,"value":)";
  // The text goes in as it is, so the caller must pass complete JSON; an empty result becomes null
  // to keep the reply parseable.
  reply.append(json.empty() ? std::string_view("null") : json);
  reply.push_back('}');
  return reply;
}

std::string bridge_reply_rejected(std::string_view text) {
  std::string reply = R"({"ok":false,"error":)";
  // JSON must be valid UTF-8, so a text with bad bytes is replaced whole and the page still gets a
  // rejection.
  if (is_valid_utf8(text)) {
    append_json_string(reply, text);
  } else {
    append_json_string(reply, "invalid UTF-8 in error text");
  }
  reply.push_back('}');
  return reply;
}

bool is_valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (const unsigned char c : event) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<std::string, std::string> event_dispatch_script(std::string_view event,
                                                       std::string_view json_payload) {
  if (!is_valid_event_name(event)) return std::unexpected("invalid event name");
  // The payload becomes part of the script's source unchanged, so it must be one complete JSON
  // value; an empty payload is refused too.
  if (!nlohmann::json::accept(json_payload)) return std::unexpected("event payload is not JSON");
  std::string script = "window.__TOVANEL_INTERNALS__&&window.__TOVANEL_INTERNALS__.dispatchEvent(";
  append_json_string(script, event);
  script.push_back(',');
  script.append(json_payload);
  script.append(");");
  return script;
}

std::uint64_t EventListeners::listen(std::string event) {
  // Ids start at 1 and run across all events. clear() leaves the counter alone, so an id given
  // before it is not given again.
  const std::uint64_t id = next_id_++;
  listeners_[std::move(event)].insert(id);
  return id;
}

void EventListeners::unlisten(std::string_view event, std::uint64_t id) {
  const auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  found->second.erase(id);
  // listens() only looks for the name, so a name must leave the map together with its last id.
  if (found->second.empty()) listeners_.erase(found);
}

bool EventListeners::listens(std::string_view event) const {
  return listeners_.find(event) != listeners_.end();
}

}  // namespace tovanel
