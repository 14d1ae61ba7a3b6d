#include "app/autostart.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <sstream>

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
  g_autofree gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
  EXPECT_NE(exec, nullptr);
  std::string line = exec ? exec : "";
  for (std::size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) {
    line.erase(at, 1);
  }
  gint argc = 0;
  g_auto(GStrv) argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) << line;
  return std::vector<std::string>(argv, argv + argc);
}

TEST(Autostart, EntryIsWrittenAndParsesAsADesktopEntry) {
  testing::TempDir dir;
  MapEnvironment env({{"XDG_CONFIG_HOME", (dir.path() / "config").string()}});
  for (const std::string exe :
       {"/opt/tovanel/tovanel-desktop", "/home/a b/\"odd\" $dir `x` 100%\\/tovanel-desktop"}) {
    XdgAutostart autostart(env, exe);
    ASSERT_TRUE(autostart.enable());
    const auto file = dir.path() / "config" / "autostart" / "com.tovanel.desktop.desktop";
    EXPECT_EQ(autostart.entry_file(), file);
    EXPECT_EQ(parsed_exec(file), std::vector<std::string>{exe});
    const auto text = testing::read_file(file);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos);
  }
}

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
  std::expected<void, std::string> enable() override {
    ++calls;
    return std::unexpected(std::string("read-only config"));
  }
};

TEST(Autostart, OneOfTheTwoAndItsErrorLine) {
  FakePackage package;
  FailingAutostart autostart;
  std::ostringstream errors;
  int task_calls = 0;
  auto task = [&]() -> std::expected<void, std::string> {
    ++task_calls;
    return std::unexpected(std::string("denied"));
  };
  EXPECT_FALSE(enable_autostart({package, autostart, task, errors}));
  EXPECT_EQ(errors.str(), "autostart enable failed: read-only config\n");
  package.identity = true;
  errors.str("");
  EXPECT_FALSE(enable_autostart({package, autostart, task, errors}));
  EXPECT_EQ(errors.str(), "startup task enable failed: denied\n");
  EXPECT_EQ(autostart.calls, 1);
  EXPECT_EQ(task_calls, 1);
}

class RecordingCreator final : public ShortcutCreator {
 public:
  std::vector<ShortcutSpec> made;
  std::optional<std::string> fail_with;
  std::expected<void, std::string> create_desktop_shortcut(const ShortcutSpec& spec) override {
    if (fail_with) return std::unexpected(*fail_with);
    made.push_back(spec);
    return {};
  }
};

struct ShortcutFixture : ::testing::Test {
  testing::TempDir dir;
  MapEnvironment env{{{"WINDIR", "D:\\Win\\\\"}}};
  FakePackage package;
  RecordingCreator creator;
  std::ostringstream errors;
  fs::path local = dir.path() / "local";
  void SetUp() override {
    fs::create_directories(local);
    package.identity = true;
    package.folder = local.string();
    package.family = "Tovanel.Desktop_abc123";
  }
  void run() { ensure_desktop_shortcut({env, package, creator, errors}); }
};

TEST_F(ShortcutFixture, MadeOnceWithIconAndMarker) {
  run();
  ASSERT_EQ(creator.made.size(), 1u);
  const auto& spec = creator.made[0];
  EXPECT_EQ(spec.name, "Tovanel Desktop");
  EXPECT_EQ(spec.target_path, "D:\\Win\\explorer.exe");
  EXPECT_EQ(spec.arguments, "shell:AppsFolder\\Tovanel.Desktop_abc123!TovanelDesktop");
  EXPECT_EQ(spec.icon_path, (local / "myrtel.ico").string());
  EXPECT_EQ(spec.description, "Tovanel Desktop");
  EXPECT_GT(fs::file_size(local / "myrtel.ico"), 1000u);
  EXPECT_EQ(testing::read_file(local / ".desktop_shortcut_v2"), "1");
  run();
  EXPECT_EQ(creator.made.size(), 1u) << "the marker ends the attempts";
  EXPECT_EQ(errors.str(), "");
}

TEST_F(ShortcutFixture, FailedIconWriteStillMakesShortcutAndMarker) {
  fs::create_symlink(dir.path() / "missing" / "x.ico", local / "myrtel.ico");
  run();
  ASSERT_EQ(creator.made.size(), 1u);
  EXPECT_EQ(creator.made[0].icon_path, "");
  EXPECT_TRUE(fs::exists(local / ".desktop_shortcut_v2"));
}

TEST_F(ShortcutFixture, FailedShortcutWritesNoMarker) {
  creator.fail_with = "IPersistFile::Save failed";
  run();
  EXPECT_EQ(errors.str(), "desktop shortcut creation failed: IPersistFile::Save failed\n");
  EXPECT_FALSE(fs::exists(local / ".desktop_shortcut_v2"));
}

TEST_F(ShortcutFixture, NoFamilyNameOrNoIdentity) {
  package.family.reset();
  run();
  EXPECT_EQ(errors.str(), "desktop shortcut creation failed: PackageFamilyName unavailable\n");
  package.identity = false;
  errors.str("");
  run();
  EXPECT_TRUE(creator.made.empty());
  EXPECT_EQ(errors.str(), "");
  EXPECT_FALSE(fs::exists(local / "myrtel.ico"));
}

TEST(XdgShortcut, DesktopFileInTheUsersDesktopFolder) {
  testing::TempDir dir;
  MapEnvironment env({{"HOME", dir.path().string()}});
  fs::create_directories(dir.path() / ".config");
  testing::write_file(
      dir.path() / ".config" / "user-dirs.dirs",
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  XdgShortcutCreator creator(env);
  ASSERT_TRUE(creator.create_desktop_shortcut({"Tovanel Desktop", "/usr/bin/tovanel-desktop", "",
                                               "", "/icons/myrtel.ico", 0, "Tovanel Desktop"}));
  const auto file = dir.path() / "Schreibtisch" / "Tovanel Desktop.desktop";
  EXPECT_EQ(parsed_exec(file), std::vector<std::string>{"/usr/bin/tovanel-desktop"});
  EXPECT_NE(testing::read_file(file).find("Icon=/icons/myrtel.ico\n"), std::string::npos);
}

}  // namespace
}  // namespace tovanel
