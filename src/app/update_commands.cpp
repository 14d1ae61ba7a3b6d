/*
 * Turns the application context into the updater's settings and passes the page's check and
 * install requests on to the updater.
 */
#include "app/update_commands.hpp"

#include "bridge/ipc_channel.hpp"
#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

Result<UpdaterConfig, std::string> updater_config(const ApplicationContext& context,
                                                  const std::filesystem::path& executable) {
  // TRY returns the parse error from here, so no config is made without a parsed key.
  auto key = TRY(parse_minisign_public_key(context.updater.pubkey));
  UpdaterConfig config;
  // Only the first endpoint is used, and the list must hold one: front() on an empty container is
  // undefined.
  config.endpoint = context.updater.endpoints.front();
  config.key = key;
  config.running_version_text = context.version_text;
  config.running_version = context.version;
  config.executable = executable;
  if (context.updater_ca_file) config.ca_file = *context.updater_ca_file;
  return config;
}

Result<nlohmann::json, CommandError> check_for_update(AppContext& app) {
  return app.updater.check();
}

Result<void, CommandError> download_and_install_update(AppContext& app, std::uint32_t rid,
                                                       std::uint32_t channel, std::string window) {
  IpcChannel progress(app.shell, std::move(window), channel);
  // The callback borrows the local channel and is valid only during this call. A message that
  // fails to send is dropped.
  return app.updater.download_and_install(
      rid, [&progress](std::string_view message) { (void)progress.send(message); });
}

}  // namespace tovanel
