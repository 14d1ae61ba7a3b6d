/*
 * Reads single arguments out of a call's JSON object and checks both the value and the wording of
 * the refusal. The small readers come first, then ArgList, which chains them into a tuple, and
 * last the real command table, whose entries read their keys in a fixed order. A refusal starts
 * with the same prefix naming key and command, so most checks compare that start and a few pin the
 * full text. Optional readers have three outcomes: refused, absent, or a value.
 */
#include "bridge/command_args.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include "app/command_table.hpp"

namespace tovanel {
namespace {

using nlohmann::json;

// The arguments must be valid JSON, since json::parse throws otherwise and the test would fail
// before any reader ran.
CommandCall call_of(std::string name, std::string_view args) {
  return CommandCall{std::move(name), json::parse(args), "main"};
}

// The start shared by the argument errors. What follows it depends on the reason, so tests that
// care just about which key was blamed stop here.
std::string prefix(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

// The spelling counts, not just the value. "1.0" and "1e3" parse as floating point, and "-0"
// parses as a signed integer, so they are refused although their values would fit. 4294967295 is
// the largest accepted; 4294967296 is one past 32 bits, and 18446744073709551616 is one past 64.
TEST(CommandArgs, UnsignedIntegerOnlyAsAnIntegerLiteralInRange) {
  const struct {
    const char* literal;
    std::optional<std::uint32_t> read;
  } cases[] = {
      {"0", 0u},     {"4294967295", 4294967295u},
      {"7", 7u},     {"-0", {}},
      {"-1", {}},    {"1.5", {}},
      {"1e3", {}},   {"1.0", {}},
      {"\"1\"", {}}, {"4294967296", {}},
      {"null", {}},  {"true", {}},
      {"[1]", {}},   {"18446744073709551616", {}},
  };
  for (const auto& c : cases) {
    // The literal is pasted in unquoted, so "\"1\"" becomes a JSON string while "1.5" stays a
    // number.
    const auto call =
        call_of("load_screensaver_images", std::string(R"({"monitorIndex":)") + c.literal + "}");
    const auto read = read_u32_arg(call, "monitorIndex");
    if (c.read) {
      EXPECT_EQ(read, *c.read) << c.literal;
    } else {
      ASSERT_FALSE(read) << c.literal;
      EXPECT_TRUE(read.error().starts_with(prefix("monitorIndex", "load_screensaver_images")))
          << read.error();
    }
  }
}

TEST(CommandArgs, MissingKeyNamesCommandAndKey) {
  const auto call = call_of("load_recent_photos", R"({"pageSize":50})");
  // The command and the key appear twice: once in the common prefix and once in the reason for a
  // missing key.
  EXPECT_EQ(read_u32_arg(call, "page").error(),
            "invalid args `page` for command `load_recent_photos`: command load_recent_photos "
            "missing required key page");
}

TEST(CommandArgs, KeysMatchExactly) {
  // A different case and a trailing space each make another key, so neither stands in for "email".
  const auto call = call_of("login", R"({"Email":"a","email ":"b"})");
  EXPECT_FALSE(read_text_arg(call, "email"));
}

TEST(CommandArgs, OptionalBoolean) {
  const struct {
    const char* args;
    // The inner optional is what the command sees, where a missing key and null are the same. A
    // wrong type must not fall back to that absent value, or "true" in quotes would silently be
    // ignored.
    std::optional<std::optional<bool>> read;  // outer none: refused
  } cases[] = {
      {R"({})", std::optional<bool>()},
      {R"({"allowShrink":null})", std::optional<bool>()},
      {R"({"allowShrink":true})", std::optional<bool>(true)},
      {R"({"allowShrink":false})", std::optional<bool>(false)},
      {R"({"allowShrink":"true"})", {}},
      {R"({"allowShrink":1})", {}},
  };
  for (const auto& c : cases) {
    const auto read =
        read_optional_bool_arg(call_of("save_group_selected_photos", c.args), "allowShrink");
    if (c.read) {
      ASSERT_TRUE(read) << c.args;
      EXPECT_EQ(*read, *c.read) << c.args;
    } else {
      ASSERT_FALSE(read) << c.args;
      EXPECT_TRUE(read.error().starts_with(prefix("allowShrink", "save_group_selected_photos")));
    }
  }
}

TEST(CommandArgs, TextsBooleansAndLists) {
  // One object serves all the readers, so the same null can be seen refused by the required ones
  // and read as absent by the optional ones. An empty text and an empty list are values in their
  // own right. One wrong element refuses the whole list, and a lone string is not taken for a list
  // of one.
  const auto call = call_of("t", R"({"empty":"","num":1,"nul":null,"yes":true,"str":"x",
      "list":["a","b"],"none":[],"mixed":["a",2],"one":"a"})");
  EXPECT_EQ(read_text_arg(call, "empty"), "");
  EXPECT_FALSE(read_text_arg(call, "num"));
  EXPECT_FALSE(read_text_arg(call, "nul"));
  EXPECT_EQ(read_bool_arg(call, "yes"), true);
  EXPECT_FALSE(read_bool_arg(call, "str"));
  EXPECT_FALSE(read_bool_arg(call, "missing"));
  EXPECT_EQ(read_text_list_arg(call, "list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read_text_list_arg(call, "none"), std::vector<std::string>{});
  EXPECT_FALSE(read_text_list_arg(call, "mixed"));
  EXPECT_FALSE(read_text_list_arg(call, "one"));
  EXPECT_FALSE(read_text_list_arg(call, "nul"));
  EXPECT_EQ(read_optional_text_list_arg(call, "nul").value(), std::nullopt);
  EXPECT_EQ(read_optional_text_list_arg(call, "missing").value(), std::nullopt);
  EXPECT_FALSE(read_optional_text_list_arg(call, "mixed"));
  EXPECT_EQ(read_optional_text_arg(call, "nul").value(), std::nullopt);
  EXPECT_FALSE(read_optional_text_arg(call, "num"));
}

TEST(CommandArgs, OptionalListOfUnsignedIntegers) {
  const struct {
    const char* args;
    std::optional<std::optional<std::vector<std::uint32_t>>> read;  // outer none: refused
  } cases[] = {
      {R"({})", std::optional<std::vector<std::uint32_t>>()},
      {R"({"sizes":null})", std::optional<std::vector<std::uint32_t>>()},
      {R"({"sizes":[]})", std::vector<std::uint32_t>{}},
      {R"({"sizes":[16,0,4294967295,16]})", std::vector<std::uint32_t>{16, 0, 4294967295u, 16}},
      {R"({"sizes":[16,-1]})", {}},
      {R"({"sizes":[16.5]})", {}},
      {R"({"sizes":[4294967296]})", {}},
      {R"({"sizes":["16"]})", {}},
      {R"({"sizes":[null]})", {}},
      {R"({"sizes":16})", {}},
  };
  for (const auto& c : cases) {
    const auto read = read_optional_u32_list_arg(call_of("export_ico", c.args), "sizes");
    if (c.read) {
      ASSERT_TRUE(read) << c.args << ": " << read.error();
      EXPECT_EQ(*read, *c.read) << c.args;
    } else {
      ASSERT_FALSE(read) << c.args;
      EXPECT_TRUE(read.error().starts_with(prefix("sizes", "export_ico"))) << read.error();
    }
  }
  // The element is counted from zero, so in [1,-2] the fault is at index 1, and the message quotes
  // the value that did not fit.
  EXPECT_EQ(
      read_optional_u32_list_arg(call_of("export_ico", R"({"sizes":[1,-2]})"), "sizes").error(),
      "invalid args `sizes` for command `export_ico`: at index 1: integer -2 out of range for "
      "an unsigned 32-bit integer");
}

TEST(CommandArgs, ArgumentsThatAreNoObject) {
  // Built by hand with an array, which decode_bridge_message would refuse. The reader has to
  // report it as an ordinary argument error instead of letting the JSON library throw.
  CommandCall call{"login", json::array(), "main"};
  const auto read = read_text_arg(call, "email");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with(prefix("email", "login")));
}

// A reader in the shape Record expects: JSON in, a value or a bare reason out. The type test comes
// first because get<int>() throws on a value that is not a number. The prefix is not its concern;
// Record adds it.
Result<int, std::string> read_even(const json& value) {
  if (!value.is_number_integer() || value.get<int>() % 2 != 0) {
    return std::unexpected(std::string("not an even number"));
  }
  return value.get<int>();
}

// Reads in the order of the template arguments and gives the values back as a tuple in that order.
// A missing key is reported before read_even is called, so the reader does not have to deal with
// absence.
TEST(CommandArgs, RecordsUseTheirOwnReader) {
  using Args = ArgList<Record<"n", int, read_even>, Text<"t">>;
  EXPECT_EQ(Args::read(call_of("c", R"({"n":4,"t":"x"})")), (std::tuple<int, std::string>{4, "x"}));
  EXPECT_EQ(Args::read(call_of("c", R"({"n":3})")).error(),
            "invalid args `n` for command `c`: not an even number");
  EXPECT_EQ(Args::read(call_of("c", R"({"t":"x"})")).error(),
            "invalid args `n` for command `c`: command c missing required key n");
}

// The table's own reading orders: the first key that cannot be read is named.
TEST(CommandArgs, TableReadsEachCommandsKeysInItsOrder) {
  // The rows with two faults show the order: print_test_pattern lacks paperSizeId and has a bad
  // landscape, and the first is named. Accepted rows show what this stage leaves alone: an unknown
  // extra key, an empty groupId, and a config given as an array by position. Whether the values
  // make sense is left to later steps.
  const struct {
    const char* command;
    const char* args;
    const char* key;  // nullptr: accepted
  } cases[] = {
      {"login", R"({"password":"x"})", "email"},
      {"login", R"({"email":"a","password":"p","extra":1})", nullptr},
      {"save_group_selected_photos", R"({})", "groupId"},
      {"save_group_selected_photos", R"({"groupId":"g","photoIdsInOrder":["a",1]})",
       "photoIdsInOrder"},
      {"save_group_selected_photos", R"({"groupId":"g","photoIdsInOrder":[],"allowShrink":"no"})",
       "allowShrink"},
      {"save_group_selected_photos", R"({"groupId":"g","photoIdsInOrder":[]})", nullptr},
      {"print_test_pattern", R"({"landscape":"yes"})", "paperSizeId"},
      {"print_test_pattern", R"({"paperSizeId":"a4","landscape":"yes"})", "landscape"},
      {"clear_wallpaper_state", R"({"photoIds":"p1"})", "photoIds"},
      {"check_nickname_available", R"({})", "nickname"},
      {"guide_asset_path", R"({"fmt":"png"})", "lang"},
      {"export_print_image", R"({"dialogTitle":"t"})", "config"},
      {"load_recent_photos", R"({"page":1})", "pageSize"},
      {"load_recent_photos", R"({"page":1,"pageSize":50,"selectedGroupIds":null})", nullptr},
      {"load_recent_photos", R"({"page":-1,"pageSize":50})", "page"},
      {"load_group_selected_photos", R"({"groupId":""})", nullptr},
      {"set_wallpaper", R"({})", nullptr},
      {"set_wallpaper", R"({"photoId":7})", "photoId"},
      {"add_local_folder_group", R"({"folderPath":null})", "folderPath"},
      {"download_and_register_gallery", R"({})", "categoryIds"},
      {"download_and_register_gallery", R"({"categoryIds":"nature","folderPath":"/p"})",
       "categoryIds"},
      {"apply_gallery_as_wallpaper", R"({})", "folderPath"},
      {"apply_gallery_as_wallpaper", R"({"folderPath":"/p","categoryIds":"nature"})",
       "categoryIds"},
      {"screensaver_active", R"({"anything":1})", nullptr},
      {"export_image", R"({"config":{"format":"png"},"dialogTitle":"t"})", "inputPath"},
      {"export_image", R"({"inputPath":"/a.png","dialogTitle":"t"})", "config"},
      {"export_image", R"({"inputPath":"/a.png","config":{"format":"png"}})", "dialogTitle"},
      {"export_image", R"({"inputPath":"/a.png","config":[0,null,"gif"],"dialogTitle":"t"})",
       nullptr},
      {"export_ico", R"({"inputPath":"/a.png","dialogTitle":"t"})", nullptr},
      {"export_ico", R"({"inputPath":"/a.png","sizes":null,"dialogTitle":"t"})", nullptr},
      {"export_ico", R"({"inputPath":"/a.png","sizes":[16,1.5],"dialogTitle":"t"})", "sizes"},
      {"export_ico", R"({"inputPath":"/a.png","sizes":[16]})", "dialogTitle"},
      {"export_pdf", R"({"inputPaths":[],"dialogTitle":"t"})", nullptr},
      {"export_pdf", R"({"inputPaths":"/a.png","dialogTitle":"t"})", "inputPaths"},
      {"export_pdf", R"({"inputPaths":["/a.png"]})", "dialogTitle"},
  };
  const auto table = command_table();
  for (const auto& c : cases) {
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [&](const CommandEntry& e) { return e.name == c.command; });
    // Fatal, because entry is dereferenced on the next line.
    ASSERT_NE(entry, table.end()) << c.command;
    // Takes the call alone, without an AppContext, so the arguments are read and the command's
    // body does not run.
    const auto checked = entry->check_args(call_of(c.command, c.args));
    if (!c.key) {
      EXPECT_TRUE(checked) << c.command << " " << c.args << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.command << " " << c.args;
      EXPECT_TRUE(checked.error().starts_with(prefix(c.key, c.command))) << checked.error();
    }
  }
}

}  // namespace
}  // namespace tovanel
