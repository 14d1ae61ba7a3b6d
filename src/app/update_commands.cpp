#include "app/update_commands.hpp"

#include <memory>

#include "bridge/command_args.hpp"
#include "bridge/ipc_channel.hpp"

namespace tovanel {

namespace {

// The reply once the pooled job ended: its outcome, or why it did not return.
template <class T, class Write>
void reply_when_done(JoinHandle<std::expected<T, CommandError>> handle, ResponderPtr responder,
                     Write write) {
  handle.on_complete([responder, write](auto outcome) {
    if (!outcome) return responder->reject(outcome.error().description);
    if (!*outcome) return responder->reject(command_error_to_json(outcome->error()));
    responder->resolve(write(*outcome));
  });
}

}  // namespace

std::expected<UpdaterConfig, std::string> updater_config(const ApplicationContext& context,
                                                         const std::filesystem::path& executable) {
  auto key = parse_minisign_public_key(context.updater.pubkey);
  if (!key) return std::unexpected(std::move(key.error()));
  UpdaterConfig config;
  config.endpoint = context.updater.endpoints.front();
  config.key = *key;
  config.running_version_text = context.version_text;
  config.running_version = context.version;
  config.executable = executable;
  if (context.updater_ca_file) config.ca_file = *context.updater_ca_file;
  return config;
}

void UpdateCommands::handle(CommandCall call, ResponderPtr responder) {
  if (call.name == kUpdaterCheck) {
    auto job = pool_.submit([&updater = updater_] { return updater.check(); });
    reply_when_done(std::move(job), responder, [](const auto& record) { return record->dump(); });
    return;
  }
  if (call.name == kUpdaterDownloadAndInstall) {
    auto rid = read_u32_arg(call, "rid");
    if (!rid) return responder->reject(rid.error());
    const auto on_event = call.args.find("onEvent");
    const auto channel_id =
        on_event == call.args.end() ? std::nullopt : parse_channel_argument(*on_event);
    if (!channel_id) {
      return responder->reject(invalid_args_text(call.name, "onEvent", "not a channel"));
    }
    auto channel = std::make_shared<IpcChannel>(shell_, call.window_label, *channel_id);
    auto job = pool_.submit([&updater = updater_, channel, rid = *rid] {
      return updater.download_and_install(
          rid, [&channel](std::string_view message) { (void)channel->send(message); });
    });
    // The page's promise ends with null once the install is in place.
    reply_when_done(std::move(job), responder, [](const auto&) { return std::string("null"); });
    return;
  }
  next_.handle(std::move(call), std::move(responder));
}

}  // namespace tovanel
