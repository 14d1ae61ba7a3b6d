#include "app/page_start_state.hpp"

#include <utility>
#include <vector>

#include "common/json_writer.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/event_payloads.hpp"
#include "settings/photo_lists.hpp"

namespace tovanel {

namespace {

// The photo lists the dashboard asks for first: the first page of the recent
// photos of the chosen groups, and the whole selection.
struct StartLists {
  std::optional<PhotoPage> recent;
  std::optional<std::vector<PhotoItem>> selected;
};

// The lists as last answered, each only when nothing of it changed in the
// database since it was read, for this owner and these groups.
StartLists kept_lists(AppContext& app, const std::string& owner,
                      const std::vector<std::string>& group_ids) {
  StartLists lists;
  auto listed = app.state.listed_photos->lock();
  if (!listed) return lists;
  const std::uint64_t changes = app.database.photo_list_changes();
  const auto& recent = (*listed)->recent;
  const auto& selected = (*listed)->selected;
  if (recent && recent->owner == owner && recent->changes == changes &&
      recent->group_ids == group_ids) {
    lists.recent = recent->page;
  }
  if (selected && selected->owner == owner && selected->changes == changes) {
    lists.selected = selected->photos;
  }
  return lists;
}

// Lists that did not hold are read again, as the page asks for them first;
// each read keeps its answer for the next page too. The database may be busy
// with a synchronisation: a read that takes longer than `wait` is left to
// finish on its own, and the page asks for that list itself.
void read_missing_lists(AppContext& app, const std::vector<std::string>& group_ids,
                        std::chrono::milliseconds wait, StartLists& lists) {
  const bool recent = !lists.recent;
  const bool selected = !lists.selected;
  if (!recent && !selected) return;
  // The handle's references, not the handle: a read given up on outlives the call.
  auto read = app.pool.submit([app, group_ids, recent, selected]() mutable {
    StartLists fresh;
    if (recent) {
      if (auto page = load_recent_photos(app, 1, kMaxPhotoPageSize, group_ids)) {
        fresh.recent = std::move(*page);
      }
    }
    if (selected) {
      if (auto photos = load_all_selected_photos(app)) fresh.selected = std::move(*photos);
    }
    return fresh;
  });
  auto done = read.join_for(wait);
  if (!done || !*done) return;
  if ((*done)->recent) lists.recent = std::move((*done)->recent);
  if ((*done)->selected) lists.selected = std::move((*done)->selected);
}

void write_lists(const StartLists& lists, const std::vector<std::string>& group_ids,
                 JsonWriter& out) {
  if (!lists.recent && !lists.selected) return;
  out.key("photos").begin_object();
  if (lists.recent) {
    out.key("recent").begin_object().key("selectedGroupIds").begin_array();
    for (const auto& id : group_ids) out.value(id);
    out.end_array().key("page").raw(photo_page_json(*lists.recent)).end_object();
  }
  if (lists.selected) out.key("selected").raw(photo_list_json(*lists.selected));
  out.end_object();
}

}  // namespace

std::optional<std::string> main_page_start_state(AppContext& app, std::string_view version,
                                                 std::chrono::milliseconds list_wait) {
  BootstrapPayload snapshot;
  {
    auto state = app.state.bootstrap->lock();
    if (!state || !(*state)->signed_in) return std::nullopt;
    snapshot = take_snapshot(**state);
  }
  const std::vector<std::string>& group_ids = snapshot.settings.enabled_group_ids;
  StartLists lists = kept_lists(app, photo_list_owner(snapshot), group_ids);
  read_missing_lists(app, group_ids, list_wait, lists);
  std::string payload;
  serialize_bootstrap(snapshot, payload);
  std::string out;
  JsonWriter writer(out);
  writer.begin_object().key("payload").raw(payload).key("version").value(version);
  write_lists(lists, group_ids, writer);
  writer.end_object();
  return out;
}

}  // namespace tovanel
