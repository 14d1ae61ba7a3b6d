#include "bridge/ipc_channel.hpp"

#include <charconv>

namespace tovanel {

std::optional<std::uint32_t> parse_channel_argument(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!std::string_view(text).starts_with(kPrefix) || text.size() == kPrefix.size()) {
    return std::nullopt;
  }
  std::uint32_t id = 0;
  const char* begin = text.data() + kPrefix.size();
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, id);
  if (error != std::errc() || stop != end || id == 0) return std::nullopt;
  return id;
}

Result<void, std::string> IpcChannel::send(std::string_view json) {
  // The index is taken here, so messages sent from several threads keep the
  // order in which send() was called even if the scripts run in another.
  const auto index = next_index_.fetch_add(1);
  std::string script = "window.__TOVANEL_INTERNALS__.channelMessage(" + std::to_string(id_) + "," +
                       std::to_string(index) + ",";
  script.append(json);
  script += ")";
  return shell_.eval_script(window_label_, std::move(script));
}

}  // namespace tovanel
