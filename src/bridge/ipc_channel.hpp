#pragma once
// The native end of a page's ordered channel: a command receives the channel
// as an argument ("__CHANNEL__:<id>") and sends it messages, which the page
// receives in the order they were sent, from whichever thread.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_args.hpp"
#include "common/result.hpp"
#include "core/shell.hpp"

namespace tovanel {

// The channel id an argument names; none for anything else.
std::optional<std::uint32_t> parse_channel_argument(const nlohmann::json& value);

// A command argument naming a channel; its id.
template <ArgKey K>
struct ChannelArg {
  using Value = std::uint32_t;
  static constexpr std::string_view key() { return K.view(); }
  static ArgResult<Value> read(const CommandCall& c) {
    const auto found = c.args.find(K.view());
    const auto id = found == c.args.end() ? std::nullopt : parse_channel_argument(*found);
    if (!id) return std::unexpected(invalid_args_text(c.name, K.view(), "not a channel"));
    return *id;
  }
};

class IpcChannel {
 public:
  IpcChannel(Shell& shell, std::string window_label, std::uint32_t id)
      : shell_(shell), window_label_(std::move(window_label)), id_(id) {}

  // `json` is the message as JSON text. Fails when the window is gone.
  Result<void, std::string> send(std::string_view json);

  std::uint32_t id() const { return id_; }

 private:
  Shell& shell_;
  std::string window_label_;
  std::uint32_t id_;
  std::atomic<std::uint64_t> next_index_{0};
};

}  // namespace tovanel
