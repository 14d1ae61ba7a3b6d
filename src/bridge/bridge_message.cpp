#include "bridge/bridge_message.hpp"

#include "common/json_doubled_keys.hpp"
#include "common/json_text.hpp"

namespace tovanel {

std::expected<CommandCall, std::string> decode_bridge_message(std::string_view message,
                                                              std::string window_label) {
  auto parsed = parse_json_noting_doubled_keys(message);
  if (!parsed || !parsed->value.is_object()) return std::unexpected("malformed command message");
  const nlohmann::json& json = parsed->value;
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
    call.args = *args;
    constexpr std::string_view kArgs = "/args/";
    for (auto& pointer : parsed->doubled_keys) {
      if (pointer.starts_with(kArgs)) call.doubled_keys.push_back(pointer.substr(kArgs.size() - 1));
    }
  }
  return call;
}

std::string bridge_reply_resolved(std::string_view json) {
  std::string reply = R"({"ok":true,"value":)";
  reply.append(json.empty() ? std::string_view("null") : json);
  reply.push_back('}');
  return reply;
}

std::string bridge_reply_rejected(std::string_view text) {
  std::string reply = R"({"ok":false,"error":)";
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

std::expected<std::string, std::string> event_dispatch_script(std::string_view event,
                                                              std::string_view json_payload) {
  if (!is_valid_event_name(event)) return std::unexpected("invalid event name");
  if (!nlohmann::json::accept(json_payload)) return std::unexpected("event payload is not JSON");
  std::string script = "window.__TOVANEL_INTERNALS__&&window.__TOVANEL_INTERNALS__.dispatchEvent(";
  append_json_string(script, event);
  script.push_back(',');
  script.append(json_payload);
  script.append(");");
  return script;
}

std::uint64_t EventListeners::listen(std::string event) {
  const std::uint64_t id = next_id_++;
  listeners_[std::move(event)].insert(id);
  return id;
}

void EventListeners::unlisten(std::string_view event, std::uint64_t id) {
  const auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  found->second.erase(id);
  if (found->second.empty()) listeners_.erase(found);
}

bool EventListeners::listens(std::string_view event) const {
  return listeners_.find(event) != listeners_.end();
}

}  // namespace tovanel
