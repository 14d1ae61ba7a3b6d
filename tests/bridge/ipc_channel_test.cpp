/*
 * Checks how a channel id is read from a JSON argument and how a channel delivers messages. Each
 * successful send evaluates a script in the channel's window, carrying the id, a number that
 * starts at 0 and the JSON text as given.
 */
#include "bridge/ipc_channel.hpp"

#include <gtest/gtest.h>

#include "fakes/recording_shell.hpp"

namespace tovanel {
namespace {

TEST(IpcChannel, ArgumentForms) {
  const struct {
    nlohmann::json value;
    std::optional<std::uint32_t> id;
  } cases[] = {
      {"__CHANNEL__:4", 4u},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:0", std::nullopt},
      {"__CHANNEL__:4x", std::nullopt},
      {"__CHANNEL__:-1", std::nullopt},
      {"__channel__:4", std::nullopt},
      {4, std::nullopt},
      {nullptr, std::nullopt},
  };
  // 4294967295 is the largest 32-bit value and is accepted; 0, a sign or trailing letters give no
  // id.
  for (const auto& c : cases) EXPECT_EQ(parse_channel_argument(c.value), c.id) << c.value.dump();
}

TEST(IpcChannel, MessagesAreNumberedInSendOrder) {
  testing::RecordingShell shell;
  shell.add_window(WindowConfig{"main", "index.html", "Tovanel", 1120, 760, {}, {}, true});
  IpcChannel channel(shell, "main", 7);
  ASSERT_TRUE(channel.send(R"({"event":"Started"})"));
  ASSERT_TRUE(channel.send(R"({"event":"Progress","data":{"chunkLength":10}})"));
  EXPECT_EQ(
      shell.log(),
      (std::vector<std::string>{
          R"(eval_script main window.__TOVANEL_INTERNALS__.channelMessage(7,0,{"event":"Started"}))",
          R"(eval_script main window.__TOVANEL_INTERNALS__.channelMessage(7,1,{"event":"Progress","data":{"chunkLength":10}}))"}));
  // No window named "viewer" was added to the shell, so sending fails.
  IpcChannel gone(shell, "viewer", 1);
  EXPECT_FALSE(gone.send("null"));
}

}  // namespace
}  // namespace tovanel
