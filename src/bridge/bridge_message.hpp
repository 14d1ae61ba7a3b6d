#pragma once
// The page side of the bridge posts one JSON text per call:
// {"cmd": name, "args": {...}}. These helpers read it and build what the shell
// sends back into a page.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "bridge/command_call.hpp"
#include "common/result.hpp"

namespace tovanel {

// Arrays and objects deeper than this are refused: the copies and writers of
// JSON values recurse, and a page could make them run out of stack.
inline constexpr std::size_t kMaxBridgeNesting = 128;

// The call a page message carries, from the window `window_label`. A missing
// argument object counts as an empty one; anything else malformed is refused,
// a message holding a NUL or nested too deep included.
Result<CommandCall, std::string> decode_bridge_message(std::string_view message,
                                                       std::string window_label);

// The reply the page-side script turns into resolve or reject: the result is
// JSON text, a rejection is carried to the page as a JSON string.
std::string bridge_reply_resolved(std::string_view json);
std::string bridge_reply_rejected(std::string_view text);

// Event names: letters, digits, "-", "/", ":" and "_", not empty.
bool is_valid_event_name(std::string_view event);

// The script that hands one event to the page's listeners. Fails when the
// payload is not JSON text or the name is not a valid event name.
Result<std::string, std::string> event_dispatch_script(std::string_view event,
                                                       std::string_view json_payload);

// The events one page listens to, with the ids its listen calls got.
class EventListeners {
 public:
  std::uint64_t listen(std::string event);
  void unlisten(std::string_view event, std::uint64_t id);
  bool listens(std::string_view event) const;
  void clear() { listeners_.clear(); }

 private:
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> listeners_;
};

}  // namespace tovanel
