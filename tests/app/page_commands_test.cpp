// The command table against the page code: every command a page names has a
// row with the argument keys it passes, every row is reached from a page or
// marked as called from elsewhere, and each window is granted exactly the
// commands and the events its page reaches. The page sources are read with
// the bundler's own parser (ui/tools/page-commands.mjs).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command_table.hpp"
#include "support/child_process.hpp"

namespace tovanel {
namespace {

using nlohmann::json;

const std::string kSource = TOVANEL_SOURCE_DIR;

// Each window's page, from its root component; the main window's page shell
// sends the ready signal itself.
const std::map<std::string, PageWindow> kWindows{
    {"main", PageWindow::Main},
    {"viewer", PageWindow::Viewer},
    {"screensaver", PageWindow::Screensaver},
};
const std::vector<std::string> kRoots{
    "main=windows/MainApp.jsx#MainApp,pageShell.jsx#renderWindowRoot/direct",
    "viewer=windows/ImageViewerWindow.jsx#ImageViewerWindow",
    "screensaver=windows/ScreensaverWindow.jsx#ScreensaverWindow",
};

// The screensaver page tries to close itself; that is refused, and the native
// side closes its windows.
const std::set<std::string> kRefusedOnPurpose{"plugin:window|destroy"};

const json& page_code() {
  static const json read = [] {
    std::vector<std::string> argv{"node", kSource + "/ui/tools/page-commands.mjs",
                                  kSource + "/ui/src"};
    argv.insert(argv.end(), kRoots.begin(), kRoots.end());
    testing::ChildProcess node(argv);
    const std::string out = node.read_all();
    EXPECT_EQ(node.wait(std::chrono::seconds(60)), 0);
    return json::parse(out, nullptr, false);
  }();
  return read;
}

const CommandEntry* row_named(const std::vector<CommandEntry>& table, std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

TEST(PageCommands, EveryNameAndKeyAPageSendsHasARow) {
  const json& code = page_code();
  ASSERT_TRUE(code.is_object());
  EXPECT_EQ(code["problems"], json::array());
  // Names only the bridge's own pass-through functions take from a variable.
  for (const auto& site : code["dynamic"]) EXPECT_EQ(site["file"], "api/bridge.js") << site;
  const auto table = command_table();
  ASSERT_GT(code["calls"].size(), 50u);
  for (const auto& call : code["calls"]) {
    const std::string where = call["file"].get<std::string>() + ":" + call["line"].dump();
    const CommandEntry* row = row_named(table, call["command"].get<std::string>());
    if (!row) {
      ADD_FAILURE() << where << " calls " << call["command"] << ", which no row has";
      continue;
    }
    for (const auto& key : call["keys"]) {
      const bool known = std::find(row->arg_keys.begin(), row->arg_keys.end(),
                                   key.get<std::string>()) != row->arg_keys.end();
      EXPECT_TRUE(known) << where << " passes " << key << " to " << row->name
                         << ", which reads no such key";
    }
  }
}

TEST(PageCommands, EveryRowIsReachedFromAPageOrMarkedAsCalledFromElsewhere) {
  const json& code = page_code();
  ASSERT_TRUE(code.is_object());
  std::set<std::string> reached;
  for (const auto& [window, commands] : code["windows"].items()) {
    for (const auto& command : commands) reached.insert(command.get<std::string>());
  }
  for (const auto& row : command_table()) {
    const bool from_pages = reached.contains(std::string(row.name));
    if (row.callers == Callers::Pages) {
      EXPECT_TRUE(from_pages) << row.name << " is reached from no page";
    } else {
      EXPECT_FALSE(from_pages) << row.name << " is marked as not called by the pages";
      // Outside callers come through the main window only.
      EXPECT_EQ(row.windows, kMainWindow) << row.name;
    }
  }
}

TEST(PageCommands, EachWindowIsGrantedWhatItsPageReachesAndNothingMore) {
  const json& code = page_code();
  ASSERT_TRUE(code.is_object());
  const auto table = command_table();
  for (const auto& [window, kind] : kWindows) {
    ASSERT_TRUE(code["windows"].contains(window)) << window;
    std::set<std::string> reached;
    for (const auto& command : code["windows"][window]) reached.insert(command.get<std::string>());
    std::set<std::string> granted;
    for (const auto& row : table) {
      if (row.windows.contains(kind) && row.callers == Callers::Pages) {
        granted.insert(std::string(row.name));
      }
    }
    std::set<std::string> expected = reached;
    if (kind == PageWindow::Screensaver) {
      for (const auto& refused : kRefusedOnPurpose) {
        EXPECT_TRUE(expected.erase(refused)) << refused << " is no longer tried by " << window;
      }
    }
    EXPECT_EQ(granted, expected) << window;
  }
}

TEST(PageCommands, EachWindowMayListenToTheEventsItsPageListensToAndNoOthers) {
  const json& code = page_code();
  ASSERT_TRUE(code.is_object());
  // Only the hook that every page listens through takes its event from a variable.
  for (const auto& site : code["dynamicEvents"]) {
    EXPECT_EQ(site["file"], "api/useNativeEvent.js") << site;
  }
  std::set<std::string> heard_anywhere;
  for (const auto& [window, kind] : kWindows) {
    ASSERT_TRUE(code["events"].contains(window)) << window;
    std::set<std::string> heard;
    for (const auto& event : code["events"][window]) heard.insert(event.get<std::string>());
    std::set<std::string> granted;
    for (const auto& event : page_event_table()) {
      if (event.windows.contains(kind)) granted.insert(std::string(event.name));
    }
    EXPECT_EQ(granted, heard) << window;
    heard_anywhere.insert(heard.begin(), heard.end());
  }
  for (const auto& event : page_event_table()) {
    EXPECT_TRUE(heard_anywhere.contains(std::string(event.name)))
        << event.name << " is heard by no page";
  }
}

}  // namespace
}  // namespace tovanel
