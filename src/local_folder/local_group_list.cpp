/*
 * Looks up, appends and removes group records by id with linear searches. Nothing here locks, so
 * callers hold the state's lock while they use these functions on the shared state.
 */
#include "local_folder/local_group_list.hpp"

#include <algorithm>
#include <utility>

namespace tovanel {

bool group_list_contains(const std::vector<GroupSummary>& groups, std::string_view group_id) {
  return std::ranges::any_of(groups,
                             [&](const GroupSummary& group) { return group.group_id == group_id; });
}

GroupSummary* find_group_entry(std::vector<GroupSummary>& groups, std::string_view group_id) {
  const auto found = std::ranges::find(groups, group_id, &GroupSummary::group_id);
  // The pointer refers to an element of the vector and is valid only until the vector grows or
  // loses records.
  return found == groups.end() ? nullptr : &*found;
}

// Duplicates are not checked; the add calls `find_group_entry` first and appends only when it
// finds none.
void push_group_entry(std::vector<GroupSummary>& groups, GroupSummary group) {
  groups.push_back(std::move(group));
}

void remove_group_entry(std::vector<GroupSummary>& groups, std::string_view group_id) {
  std::erase_if(groups, [&](const GroupSummary& group) { return group.group_id == group_id; });
}

void remove_enabled_group_id(DesktopSettings& settings, std::string_view group_id) {
  std::erase_if(settings.enabled_group_ids, [&](const std::string& id) { return id == group_id; });
}

}  // namespace tovanel
