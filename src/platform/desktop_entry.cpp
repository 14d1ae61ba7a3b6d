#include "platform/desktop_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include "common/unique_fd.hpp"

namespace tovanel {

namespace fs = std::filesystem;

std::string quote_exec_argument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out.push_back('"');
  for (const char c : argument) {
    if (c == '%') {
      out += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  if (quote) out.push_back('"');
  return out;
}

std::string escape_desktop_value(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string render_desktop_entry(const DesktopEntry& entry) {
  std::string exec;
  for (const auto& argument : entry.exec) {
    if (!exec.empty()) exec.push_back(' ');
    exec += quote_exec_argument(argument);
  }
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  out += "Name=" + escape_desktop_value(entry.name) + "\n";
  out += "Exec=" + escape_desktop_value(exec) + "\n";
  if (!entry.icon.empty()) out += "Icon=" + escape_desktop_value(entry.icon) + "\n";
  if (!entry.comment.empty()) out += "Comment=" + escape_desktop_value(entry.comment) + "\n";
  out += "Terminal=false\n";
  if (entry.autostart) out += "X-GNOME-Autostart-enabled=true\n";
  return out;
}

std::expected<void, std::string> write_desktop_entry(const fs::path& file,
                                                     const DesktopEntry& entry) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(file.parent_path().string() + ": " + error.message());
  const std::string content = render_desktop_entry(entry);
  std::random_device random;
  const fs::path temporary = file.parent_path() / ("." + file.filename().string() + "." +
                                                   std::to_string(random()) + ".tmp");
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(temporary.string() + ": " + std::strerror(errno));
  std::size_t written = 0;
  while (written < content.size()) {
    const auto n = ::write(fd.get(), content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::unlink(temporary.c_str());
      return std::unexpected(temporary.string() + ": " + why);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), 0644) != 0 || ::close(fd.release()) != 0 ||
      ::rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return std::unexpected(file.string() + ": " + why);
  }
  return {};
}

namespace {

fs::path home_folder(const Environment& env) {
  if (auto home = env.get("HOME"); home && !home->empty()) return *home;
  return ".";
}

}  // namespace

fs::path xdg_config_home(const Environment& env) {
  if (auto config = env.get("XDG_CONFIG_HOME"); config && !config->empty()) return *config;
  return home_folder(env) / ".config";
}

fs::path xdg_desktop_folder(const Environment& env) {
  const fs::path home = home_folder(env);
  std::ifstream dirs(xdg_config_home(env) / "user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value.starts_with('/')) return value;
  }
  return home / "Desktop";
}

}  // namespace tovanel
