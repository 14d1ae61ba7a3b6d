// The reader of the messages pages post, and the event script built from a
// payload.
#include "bridge/bridge_message.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  const std::string_view text = fuzz::as_text(data, size);
  if (const auto call = decode_bridge_message(text, "main")) {
    if (!call->args.is_object()) fuzz::fail("arguments that are no object");
    // What the page sent must make a reply the page can read back.
    const auto dumped = call->args.dump();
    (void)bridge_reply_resolved(dumped);
  }
  (void)bridge_reply_rejected(text);
  // The first line names the event, the rest is its payload.
  const auto line_end = text.find('\n');
  if (line_end != std::string_view::npos) {
    (void)event_dispatch_script(text.substr(0, line_end), text.substr(line_end + 1));
  }
  return 0;
}
