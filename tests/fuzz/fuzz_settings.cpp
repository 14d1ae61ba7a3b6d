// The stored settings text: whatever it reads must write back to a text that
// reads as the same settings.
#include "fuzz_input.hpp"
#include "model/desktop_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  const auto settings = parse_desktop_settings_text(fuzz::as_text(data, size));
  if (!settings) return 0;
  const auto written = serialize_desktop_settings(*settings);
  if (!written) return 0;
  const auto again = parse_desktop_settings_text(*written);
  if (!again) fuzz::fail("written settings do not read back");
  const auto rewritten = serialize_desktop_settings(*again);
  if (!rewritten || *rewritten != *written) fuzz::fail("settings change on a round trip");
  return 0;
}
