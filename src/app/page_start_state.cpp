#include "app/page_start_state.hpp"

#include "common/json_writer.hpp"
#include "model/bootstrap_payload.hpp"

namespace tovanel {

std::optional<std::string> main_page_start_state(AppContext& app, std::string_view version) {
  BootstrapPayload snapshot;
  {
    auto state = app.state.bootstrap->lock();
    if (!state || !(*state)->signed_in) return std::nullopt;
    snapshot = take_snapshot(**state);
  }
  std::string payload;
  serialize_bootstrap(snapshot, payload);
  std::string out;
  JsonWriter(out)
      .begin_object()
      .key("payload")
      .raw(payload)
      .key("version")
      .value(version)
      .end_object();
  return out;
}

}  // namespace tovanel
