#include "app/autostart.hpp"

#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/embedded_assets.hpp"
#include "platform/desktop_entry.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

namespace fs = std::filesystem;

fs::path XdgAutostart::entry_file() const {
  return xdg_config_home(env_) / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

std::expected<void, std::string> XdgAutostart::enable() {
  DesktopEntry entry;
  entry.name = "Tovanel Desktop";
  entry.exec = {executable_.string()};
  entry.comment = "Tovanel Desktop";
  entry.autostart = true;
  const fs::path file = entry_file();
  auto existing = load_desktop_entry_lines(file);
  if (!existing) {
    errors_ << "autostart entry unreadable, written anew: " << existing.error() << '\n';
  }
  if (!existing || !*existing) return write_desktop_entry(file, entry);
  auto& lines = **existing;
  lines.set("Type", "Application");
  lines.set("Name", escape_desktop_value(entry.name));
  lines.set("Comment", escape_desktop_value(entry.comment));
  lines.set("Exec", desktop_exec_value(entry.exec));
  return replace_desktop_file(file, lines.text());
}

bool enable_autostart(const AutostartDeps& deps) {
  if (deps.package.has_identity()) {
    auto enabled = deps.enable_startup_task ? deps.enable_startup_task()
                                            : std::unexpected(std::string("no startup task"));
    if (!enabled) {
      deps.errors << "startup task enable failed: " << enabled.error() << '\n';
      return false;
    }
    return true;
  }
  if (auto enabled = deps.autostart.enable(); !enabled) {
    deps.errors << "autostart enable failed: " << enabled.error() << '\n';
    return false;
  }
  return true;
}

std::expected<void, std::string> XdgShortcutCreator::create_desktop_shortcut(
    const ShortcutSpec& spec) {
  DesktopEntry entry;
  entry.name = spec.name;
  entry.exec = {spec.target_path};
  if (!spec.arguments.empty()) entry.exec.push_back(spec.arguments);
  entry.icon = spec.icon_path;
  entry.comment = spec.description;
  return write_desktop_entry(xdg_desktop_folder(env_) / (spec.name + ".desktop"), entry);
}

namespace {

std::string without_trailing_backslashes(std::string text) {
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

bool write_whole_file(const fs::path& path, std::span<const unsigned char> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

void ensure_desktop_shortcut(const ShortcutDeps& deps) {
  if (!deps.package.has_identity()) return;
  const auto local = deps.package.local_folder();
  if (!local) return;
  const fs::path marker = fs::path(*local) / ".desktop_shortcut_v2";
  std::error_code error;
  if (fs::exists(marker, error)) return;

  const auto family = deps.package.family_name();
  if (!family) {
    deps.errors << "desktop shortcut creation failed: PackageFamilyName unavailable\n";
    return;
  }
  std::string windows = "C:\\Windows";
  if (auto windir = deps.env.get("WINDIR")) windows = *windir;
  ShortcutSpec spec;
  spec.name = "Tovanel Desktop";
  spec.target_path = without_trailing_backslashes(windows) + "\\explorer.exe";
  spec.arguments = "shell:AppsFolder\\" + *family + "!TovanelDesktop";
  spec.description = "Tovanel Desktop";

  if (const auto icon_folder = deps.package.local_folder()) {
    const fs::path icon = fs::path(*icon_folder) / "myrtel.ico";
    if (fs::exists(icon, error) || write_whole_file(icon, embedded_app_icon())) {
      spec.icon_path = icon.string();
    }
  }
  if (auto made = deps.creator.create_desktop_shortcut(spec); !made) {
    deps.errors << "desktop shortcut creation failed: " << made.error() << '\n';
    return;
  }
  fs::create_directories(marker.parent_path(), error);
  std::ofstream(marker, std::ios::binary | std::ios::trunc) << '1';
}

}  // namespace tovanel
