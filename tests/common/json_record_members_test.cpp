// Reading a record's members from an array or an object, under both rules for
// a missing key.
#include "common/json_record_members.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tovanel {
namespace {

// A key's position here is the index the reader receives, and the same position is used for array
// elements. With two required members, a and b are required and c is optional.
constexpr std::array<std::string_view, 3> kKeys = {"a", "b", "c"};

struct Case {
  const char* name;
  const char* json;
  MissingMember missing;
  std::string expected;  // the members read as "index=value" or the error
};

// Reads with two required members; a member holding false is refused.
std::string read_all(const Case& c) {
  std::string seen;
  auto read = [&](const nlohmann::json& v, std::size_t i) -> Result<void, std::string> {
    // Returning an error ends the read, and its text becomes the result of the whole call.
    if (v == false) return std::unexpected(std::string("refused ") + std::string(kKeys[i]));
    seen += std::to_string(i) + "=" + v.dump() + " ";
    return {};
  };
  // On failure the members already read are dropped from the result: [1,false,3] records "0=1 "
  // first, yet only "refused b" is returned.
  auto done = read_record_members(nlohmann::json::parse(c.json), kKeys, 2, "Rec", c.missing, read);
  return done ? seen : done.error();
}

TEST(JsonRecordMembers, ReadsArraysAndObjectsUnderEitherRule) {
  // The missing rule matters only for objects. An array's length must lie between the required
  // count and the number of keys, so [1] fails even under Skipped. Objects are read in index order
  // although the text puts c first, the unknown x is passed over, and an absent c is accepted
  // under Refused too.
  const std::vector<Case> cases = {
      {"whole array", "[1,2,3]", MissingMember::Refused, "0=1 1=2 2=3 "},
      {"array without the optional", "[1,2]", MissingMember::Refused, "0=1 1=2 "},
      {"short array", "[1]", MissingMember::Skipped,
       "invalid length 1 for Rec, expected 2 to 3 elements"},
      {"long array", "[1,2,3,4]", MissingMember::Refused,
       "invalid length 4 for Rec, expected 2 to 3 elements"},
      {"object in key order", R"({"c":3,"a":1,"b":2,"x":9})", MissingMember::Refused,
       "0=1 1=2 2=3 "},
      {"object without the optional", R"({"b":2,"a":1})", MissingMember::Refused, "0=1 1=2 "},
      {"required key refused", R"({"a":1,"c":3})", MissingMember::Refused, "missing field `b`"},
      {"required key skipped", R"({"a":1,"c":3})", MissingMember::Skipped, "0=1 2=3 "},
      {"reader's error stops", R"({"a":false,"b":2})", MissingMember::Skipped, "refused a"},
      {"reader's error in an array", "[1,false,3]", MissingMember::Skipped, "refused b"},
      {"neither", "\"text\"", MissingMember::Refused,
       "invalid type for Rec: expected an object or an array"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c), c.expected) << c.name;
}

}  // namespace
}  // namespace tovanel
