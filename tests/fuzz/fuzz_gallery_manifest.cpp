// The starter gallery's manifest reader, and the reply made from what it read.
#include "fuzz_input.hpp"
#include "gallery/gallery_presets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  const auto presets = parse_gallery_presets(fuzz::as_text(data, size));
  if (!presets) return 0;
  (void)to_reply_json(*presets);
  return 0;
}
