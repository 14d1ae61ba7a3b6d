// The records pages pass as command arguments (settings, print and export
// configurations), read from a whole page message as the commands read them.
#include "bridge/bridge_message.hpp"
#include "bridge/command_args.hpp"
#include "export/export_config.hpp"
#include "fuzz_input.hpp"
#include "model/desktop_settings.hpp"
#include "print/print_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  const auto call = decode_bridge_message(fuzz::as_text(data, size), "main");
  if (!call) return 0;
  (void)StrictRecord<"settings", DesktopSettings, parse_desktop_settings_value>::read(*call);
  (void)Record<"config", PrintConfig, parse_print_config_value>::read(*call);
  (void)Record<"config", ExportConfig, parse_export_config_value>::read(*call);
  (void)ArgList<Text<"path">, OptionalText<"name">, U32<"index">, Bool<"flag">,
                OptionalTextList<"ids">, OptionalU32List<"numbers">>::read(*call);
  return 0;
}
