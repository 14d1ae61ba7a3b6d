/*
 * Exercises the helpers that search, append to and thin out a plain vector of group records, and
 * the one that drops an id from the enabled list in the settings. Records are matched by exact id,
 * and one id may occur more than once. The order of the survivors counts, so results are compared
 * as sequences of names.
 */
#include "local_folder/local_group_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovanel {
namespace {

std::vector<GroupSummary> groups_of(const std::vector<std::pair<std::string, std::string>>& list) {
  std::vector<GroupSummary> groups;
  for (const auto& [id, name] : list) {
    GroupSummary group;
    group.group_id = id;
    group.group_name = name;
    groups.push_back(group);
  }
  return groups;
}

std::vector<std::string> names(const std::vector<GroupSummary>& groups) {
  std::vector<std::string> out;
  for (const auto& group : groups) out.push_back(group.group_name);
  return out;
}

TEST(LocalGroupList, FindsTheFirstRecordByExactId) {
  // Both "a" records carry different names, so the name found tells which of them the lookup
  // returned.
  auto groups = groups_of({{"a", "first a"}, {"b", "b"}, {"a", "second a"}});
  EXPECT_TRUE(group_list_contains(groups, "b"));
  EXPECT_FALSE(group_list_contains(groups, "A"));
  EXPECT_FALSE(group_list_contains({}, "a"));
  ASSERT_NE(find_group_entry(groups, "a"), nullptr);
  EXPECT_EQ(find_group_entry(groups, "a")->group_name, "first a");
  // Ids are compared untrimmed, so a trailing space finds nothing, just as "A" does not find "a".
  EXPECT_EQ(find_group_entry(groups, "a "), nullptr);
  push_group_entry(groups, groups_of({{"c", "c"}}).front());
  EXPECT_EQ(names(groups), (std::vector<std::string>{"first a", "b", "second a", "c"}));
}

TEST(LocalGroupList, RemovesEveryRecordAndEveryEnabledIdKeepingTheOrder) {
  auto groups = groups_of({{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}});
  remove_group_entry(groups, "a");
  EXPECT_EQ(names(groups), (std::vector<std::string>{"2", "4"}));
  // Removing an id that is absent leaves the list as it was.
  remove_group_entry(groups, "missing");
  EXPECT_EQ(names(groups), (std::vector<std::string>{"2", "4"}));

  DesktopSettings settings;
  settings.enabled_group_ids = {"x", "a", "y", "a", "z"};
  remove_enabled_group_id(settings, "a");
  EXPECT_EQ(settings.enabled_group_ids, (std::vector<std::string>{"x", "y", "z"}));
}

}  // namespace
}  // namespace tovanel
