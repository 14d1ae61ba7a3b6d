/*
 * Tests the desktop entry that starts the application at login, using real files in a temporary
 * config folder. XdgAutostart finds its folder through XDG_CONFIG_HOME; enable() writes the entry
 * or merges into the one there, and state() tells whether the user has turned it off, a choice
 * that enable() must keep. Expected texts come from our_entry and replaced, while parsed_exec
 * undoes the escaping with GLib. The last test covers enable_autostart, which chooses between this
 * entry and a startup task.
 */
#include "app/autostart.hpp"
#include "common/result.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string_view>

#include "platform/desktop_entry.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// Reads Exec= back the way desktop environments do.
std::vector<std::string> parsed_exec(const fs::path& file) {
  g_autoptr(GKeyFile) keys = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  EXPECT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error))
      << (error ? error->message : "");
  // The order of undoing matters: this call resolves the key file's backslash escapes, the loop
  // turns %% into %, and the shell parser removes the quoting last.
  g_autofree gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
  EXPECT_NE(exec, nullptr);
  std::string line = exec ? exec : "";
  // Searching on from at + 1 steps over the % just kept, so %%%% becomes %% and not a single %.
  for (std::size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) {
    line.erase(at, 1);
  }
  gint argc = 0;
  g_auto(GStrv) argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) << line;
  // If parsing failed, argv is still null and argc 0, which gives an empty list and not a crash.
  return std::vector<std::string>(argv, argv + argc);
}

TEST(Autostart, EntryIsWrittenAndParsesAsADesktopEntry) {
  testing::TempDir dir;
  MapEnvironment env({{"XDG_CONFIG_HOME", (dir.path() / "config").string()}});
  // The second path mixes a space, quotes, a dollar sign, backquotes, a percent sign and a
  // backslash. Both passes share one folder, so the second also has to replace the path in an
  // existing entry.
  for (const std::string exe :
       {"/opt/tovanel/tovanel-desktop", "/home/a b/\"odd\" $dir `x` 100%\\/tovanel-desktop"}) {
    std::ostringstream errors;
    XdgAutostart autostart(env, exe, errors);
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(errors.str(), "");
    const auto file = dir.path() / "config" / "autostart" / "com.tovanel.desktop.desktop";
    EXPECT_EQ(autostart.entry_file(), file);
    EXPECT_EQ(parsed_exec(file), std::vector<std::string>{exe});
    const auto text = testing::read_file(file);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos);
  }
}

// What a fresh entry for `exec` (the Exec= value) holds, with `extra` lines after it.
std::string our_entry(std::string_view exec, std::string_view extra = "") {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tovanel Desktop\nExec=";
  text += exec;
  text += "\nComment=Tovanel Desktop\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  text += extra;
  return text;
}

// Changes the first match only. A pattern that is not found fails the test, so no case can pass on
// text that was left unaltered by mistake.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

constexpr std::string_view kExe = "/opt/tovanel new/tovanel-desktop";
constexpr std::string_view kExec = "\"/opt/tovanel new/tovanel-desktop\"";

// A symlink loop cannot be opened by any user, whereas taking away read permission would not stop
// root.
enum class Before { missing, text, symlink_loop };

struct RewriteCase {
  const char* name;
  Before before;
  std::string text;  // the entry before, for Before::text
  std::string after;
  bool reported;  // a line on the error stream
};

TEST(XdgAutostartRewrite, KeepsWhatTheUserAndTheDesktopWrote) {
  const std::string ours = our_entry(kExec);
  const std::string settings_dialog =
      "# written by the session settings\n"
      "[Desktop Entry]\n"
      "Name=Tovanel\n"
      "Name[de]=Tovanel Schreibtisch\n"
      "Exec=/old/tovanel-desktop --minimized\n"
      "X-GNOME-Autostart-enabled=false\n"
      "X-GNOME-Autostart-Delay=30\n"
      "X-XFCE-Autostart-Override=true\n"
      "X-KDE-autostart-phase = 2\n"
      "\n"
      "[Desktop Action Quit]\n"
      "Name=Quit\n"
      "Exec=/old/tovanel-desktop --quit\n";
  // Name and Exec change where they stand; the absent Type and Comment go to the end of the group,
  // before its blank line. Version and Terminal are not added, the user's enabled=false stays, and
  // the action keeps its old Exec because only the [Desktop Entry] group is updated.
  const std::string settings_dialog_after =
      "# written by the session settings\n"
      "[Desktop Entry]\n"
      "Name=Tovanel Desktop\n"
      "Name[de]=Tovanel Schreibtisch\n"
      "Exec=\"/opt/tovanel new/tovanel-desktop\"\n"
      "X-GNOME-Autostart-enabled=false\n"
      "X-GNOME-Autostart-Delay=30\n"
      "X-XFCE-Autostart-Override=true\n"
      "X-KDE-autostart-phase = 2\n"
      "Type=Application\n"
      "Comment=Tovanel Desktop\n"
      "\n"
      "[Desktop Action Quit]\n"
      "Name=Quit\n"
      "Exec=/old/tovanel-desktop --quit\n";
  // Readable entries are merged without a report. Unreadable ones are replaced by a fresh entry
  // with a report, and a Hidden=true in them is lost. The text that is not text passes its length,
  // 9, because the zero bytes inside would otherwise end the string early.
  const RewriteCase cases[] = {
      {"missing", Before::missing, "", ours, false},
      {"ours, unchanged", Before::text, ours, ours, false},
      {"Hidden=true", Before::text, our_entry(kExec, "Hidden=true\n"),
       our_entry(kExec, "Hidden=true\n"), false},
      {"X-GNOME-Autostart-enabled=false", Before::text,
       replaced(ours, "enabled=true", "enabled=false"),
       replaced(ours, "enabled=true", "enabled=false"), false},
      {"an old Exec= path", Before::text,
       our_entry("/usr/local/bin/tovanel-desktop", "Hidden=true\n"),
       our_entry(kExec, "Hidden=true\n"), false},
      {"a user's extra X- keys", Before::text, settings_dialog, settings_dialog_after, false},
      {"only the user's Hidden=true", Before::text, "[Desktop Entry]\nHidden=true\n",
       "[Desktop Entry]\nHidden=true\nType=Application\nName=Tovanel Desktop\n"
       "Comment=Tovanel Desktop\nExec=\"/opt/tovanel new/tovanel-desktop\"\n",
       false},
      {"unreadable: not text", Before::text,
       std::string("\x7f"
                   "ELF\x02\x01\0\0\xff",
                   9),
       ours, true},
      {"unreadable: a key before any group", Before::text, "Hidden=true\n[Desktop Entry]\n", ours,
       true},
      {"unreadable: no [Desktop Entry] group", Before::text, "[Other]\nHidden=true\n", ours, true},
      {"unreadable: cannot be opened", Before::symlink_loop, "", ours, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    MapEnvironment env({{"XDG_CONFIG_HOME", dir.path().string()}});
    std::ostringstream errors;
    XdgAutostart autostart(env, std::string(kExe), errors);
    const auto file = autostart.entry_file();
    // The missing case gets no folder either, so enable() has to create it.
    if (c.before != Before::missing) fs::create_directories(file.parent_path());
    if (c.before == Before::text) testing::write_file(file, c.text);
    // The link's target is its own name, so opening it fails with a loop error.
    if (c.before == Before::symlink_loop) fs::create_symlink(file.filename(), file);

    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(testing::read_file(file), c.after);
    EXPECT_EQ(parsed_exec(file), std::vector<std::string>{std::string(kExe)});
    const std::string reported = errors.str();
    if (c.reported) {
      EXPECT_TRUE(
          reported.starts_with("autostart entry unreadable, written anew: " + file.string() + ": "))
          << reported;
      EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
    } else {
      EXPECT_EQ(reported, "");
    }
    // symlink_status does not follow links, so this holds only if the looping link itself was
    // replaced by a file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1)
        << "no temporary file is left";
  }
}

TEST(XdgAutostartRewrite, ReplacesTheFileInsteadOfWritingIntoIt) {
  testing::TempDir dir;
  MapEnvironment env({{"XDG_CONFIG_HOME", dir.path().string()}});
  std::ostringstream errors;
  XdgAutostart autostart(env, std::string(kExe), errors);
  const auto file = autostart.entry_file();
  fs::create_directories(file.parent_path());
  const std::string before = our_entry("/old/tovanel-desktop", "Hidden=true\n");
  testing::write_file(file, before);
  // A second name of the old file: only a write in place would change it.
  fs::create_hard_link(file, dir.path() / "old-entry");
  ASSERT_TRUE(autostart.enable());
  // A write in place would show through both names, and if broken off could leave half an entry.
  EXPECT_EQ(testing::read_file(dir.path() / "old-entry"), before);
  EXPECT_EQ(testing::read_file(file), our_entry(kExec, "Hidden=true\n"));
}

TEST(XdgAutostartState, ReadsTheKeysDesktopsTurnItOffWith) {
  using enum AutostartEntryState;
  const std::string ours = our_entry("/opt/tovanel/tovanel-desktop");
  // The last of two equal keys wins, so Hidden=true followed by Hidden=false is enabled. 1 and 0
  // count as true and false, and spaces around the value are ignored. Keys with a language tag, or
  // in another group, have no say.
  const std::pair<std::string, AutostartEntryState> cases[] = {
      {ours, enabled},
      {ours + "Hidden=true\n", disabled_by_user},
      {ours + "Hidden=false\n", enabled},
      {ours + "Hidden = 1 \n", disabled_by_user},
      {replaced(ours, "enabled=true", "enabled=false"), disabled_by_user},
      {replaced(ours, "enabled=true", "enabled=0"), disabled_by_user},
      {ours + "Hidden=true\nHidden=false\n", enabled},
      {ours + "Hidden[de]=true\nX-GNOME-Autostart-enabled[de]=false\n", enabled},
      {ours + "[Desktop Action Quit]\nHidden=true\nX-GNOME-Autostart-enabled=false\n", enabled},
      {"[Desktop Entry]\nHidden=true\n", disabled_by_user},
  };
  testing::TempDir dir;
  MapEnvironment env({{"XDG_CONFIG_HOME", dir.path().string()}});
  std::ostringstream errors;
  XdgAutostart autostart(env, "/opt/tovanel/tovanel-desktop", errors);
  // Asked before the folder exists: having no entry is a state of its own, not an error.
  EXPECT_EQ(autostart.state(), absent);
  fs::create_directories(autostart.entry_file().parent_path());
  for (const auto& [text, state] : cases) {
    testing::write_file(autostart.entry_file(), text);
    EXPECT_EQ(autostart.state(), state) << text;
  }
  // A key before any group makes the file unreadable, which gives an error and not a guess at on
  // or off.
  testing::write_file(autostart.entry_file(), "Hidden=true\n");
  EXPECT_FALSE(autostart.state().has_value());
}

TEST(XdgAutostartState, AUsersChoiceOutlivesTheNextStart) {
  testing::TempDir dir;
  MapEnvironment env({{"XDG_CONFIG_HOME", dir.path().string()}});
  std::ostringstream errors;
  XdgAutostart autostart(env, std::string(kExe), errors);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.state(), AutostartEntryState::enabled);
  const auto text = testing::read_file(autostart.entry_file());
  // Both edits start from the text saved above. The first replaces only the first newline, which
  // puts Hidden=true right under the group header; the second flips the key that enable() itself
  // wrote.
  for (const auto& [from, to] :
       {std::pair{"\n", "\nHidden=true\n"}, std::pair{"enabled=true", "enabled=false"}}) {
    testing::write_file(autostart.entry_file(), replaced(text, from, to));
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.state(), AutostartEntryState::disabled_by_user) << to;
  }
}

// Has no identity until a test sets it, and so begins on the desktop entry's side of the choice.
class FakePackage final : public PackageIdentity {
 public:
  bool identity = false;
  std::optional<std::string> folder;
  std::optional<std::string> family;
  bool has_identity() const override { return identity; }
  std::optional<std::string> local_folder() const override { return folder; }
  std::optional<std::string> family_name() const override { return family; }
};

class FailingAutostart final : public AutostartService {
 public:
  int calls = 0;
  Result<void, std::string> enable() override {
    ++calls;
    return std::unexpected(std::string("read-only config"));
  }
};

TEST(Autostart, OneOfTheTwoAndItsErrorLine) {
  FakePackage package;
  FailingAutostart autostart;
  std::ostringstream errors;
  int task_calls = 0;
  auto task = [&]() -> Result<void, std::string> {
    ++task_calls;
    return std::unexpected(std::string("denied"));
  };
  EXPECT_FALSE(enable_autostart({package, autostart, task, errors}));
  EXPECT_EQ(errors.str(), "autostart enable failed: read-only config\n");
  package.identity = true;
  // Emptied so that the next check sees the second run's line alone.
  errors.str("");
  EXPECT_FALSE(enable_autostart({package, autostart, task, errors}));
  EXPECT_EQ(errors.str(), "startup task enable failed: denied\n");
  // Two runs, one call each: neither run tried the other way as well, even though its own had
  // failed.
  EXPECT_EQ(autostart.calls, 1);
  EXPECT_EQ(task_calls, 1);
}

}  // namespace
}  // namespace tovanel
