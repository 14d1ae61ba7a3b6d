#include "app/page_start_state.hpp"

#include <vector>

#include "common/json_writer.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/event_payloads.hpp"

namespace tovanel {

namespace {

// The photo lists the dashboard asks for first, as last answered, when nothing
// of them changed in the database since they were read: the first page of
// the recent photos of the chosen groups, and the whole selection.
void write_listed_photos(AppContext& app, const std::string& owner,
                         const std::vector<std::string>& group_ids, JsonWriter& out) {
  auto listed = app.state.listed_photos->lock();
  if (!listed) return;
  const std::uint64_t changes = app.database.photo_list_changes();
  const auto& recent = (*listed)->recent;
  const auto& selected = (*listed)->selected;
  const bool recent_holds = recent && recent->owner == owner && recent->changes == changes &&
                            recent->group_ids == group_ids;
  const bool selected_holds = selected && selected->owner == owner && selected->changes == changes;
  if (!recent_holds && !selected_holds) return;
  out.key("photos").begin_object();
  if (recent_holds) {
    out.key("recent").begin_object().key("selectedGroupIds").begin_array();
    for (const auto& id : group_ids) out.value(id);
    out.end_array().key("page").raw(photo_page_json(recent->page)).end_object();
  }
  if (selected_holds) out.key("selected").raw(photo_list_json(selected->photos));
  out.end_object();
}

}  // namespace

std::optional<std::string> main_page_start_state(AppContext& app, std::string_view version) {
  BootstrapPayload snapshot;
  {
    auto state = app.state.bootstrap->lock();
    if (!state || !(*state)->signed_in) return std::nullopt;
    snapshot = take_snapshot(**state);
  }
  std::string payload;
  serialize_bootstrap(snapshot, payload);
  const std::string owner = photo_list_owner(snapshot);
  std::string out;
  JsonWriter writer(out);
  writer.begin_object().key("payload").raw(payload).key("version").value(version);
  write_listed_photos(app, owner, snapshot.settings.enabled_group_ids, writer);
  writer.end_object();
  return out;
}

}  // namespace tovanel
