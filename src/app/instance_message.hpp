#pragma once
// What a second start says to the running instance: "VIEW:" + the file it was
// asked to open, or its start time in seconds, and what the running instance
// makes of it.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "common/clock.hpp"

namespace tovanel {

std::string view_request_message(std::string_view path);
std::string activation_message(const Clock& clock);

// What one received message asks for.
struct OpenViewRequest {
  std::string path;
};
struct ShowMainRequest {};
using InstanceRequest = std::variant<std::monostate, OpenViewRequest, ShowMainRequest>;

// Decides on a received message: "VIEW:" + an existing viewable file, or a start
// time at most 4 s old (a time in the future counts as fresh).
InstanceRequest interpret_instance_message(
    std::string_view bytes, const Clock& clock,
    const std::function<bool(const std::string&)>& is_viewable_file);

}  // namespace tovanel
