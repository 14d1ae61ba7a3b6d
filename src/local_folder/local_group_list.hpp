#pragma once
// Small edits of the in-memory group list and settings of the state payload.
#include <string_view>
#include <vector>

#include "model/desktop_settings.hpp"
#include "model/payload.hpp"

namespace tovanel {

bool group_list_contains(const std::vector<GroupSummary>& groups, std::string_view group_id);

// The first record with the id; none (nullptr) without one.
GroupSummary* find_group_entry(std::vector<GroupSummary>& groups, std::string_view group_id);

void push_group_entry(std::vector<GroupSummary>& groups, GroupSummary group);

// Every record with the id goes; the others keep their order.
void remove_group_entry(std::vector<GroupSummary>& groups, std::string_view group_id);

// Every occurrence of the id leaves enabledGroupIds; the others keep their order.
void remove_enabled_group_id(DesktopSettings& settings, std::string_view group_id);

}  // namespace tovanel
