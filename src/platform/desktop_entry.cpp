/*
 * Builds desktop entry text from a struct, puts files in place through a rename, and edits
 * existing entries line by line. Writing runs from render_desktop_entry, through an argument
 * quoting layer and a value escaping layer, to replace_desktop_file. For editing,
 * DesktopEntryLines::parse checks text such as read_desktop_file returns, and value, set and text
 * then work on the stored lines. classify is the one reader of a line's syntax: parse refuses what
 * it cannot read, so value and set use its result unchecked.
 */
#include "platform/desktop_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include "common/text_escapes.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace fs = std::filesystem;

// An empty argument becomes "" in quotes, since it would otherwise vanish between two spaces. 50%
// becomes 50%% without quotes, because % is not in kReserved; a b becomes "a b".
std::string quote_exec_argument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // A "%" starts a field code; a literal one is doubled.
  std::string text;
  for (const char c : argument) {
    text.push_back(c);
    if (c == '%') text.push_back('%');
  }
  // The test reads the argument as given; doubling % adds no reserved character, so the answer
  // would be the same for text.
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  if (!quote) return text;
  return "\"" + backslash_escaped(text, kShellQuotedEscaping) + "\"";
}

// Works byte by byte, which leaves UTF-8 intact: the four escaped characters are ASCII and never
// occur inside a multibyte sequence.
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

// Two layers apply in this order, as a reader undoes the value escapes before it splits the
// arguments. A backslash in a\b is doubled by the quoting and again here, so the file holds four
// of them inside the quotes.
std::string desktop_exec_value(const std::vector<std::string>& argv) {
  std::string exec;
  for (const auto& argument : argv) {
    // An empty first argument still gets its separator, because quoting has already made it two
    // characters long.
    if (!exec.empty()) exec.push_back(' ');
    exec += quote_exec_argument(argument);
  }
  return escape_desktop_value(exec);
}

std::string render_desktop_entry(const DesktopEntry& entry) {
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  out += "Name=" + escape_desktop_value(entry.name) + "\n";
  out += "Exec=" + desktop_exec_value(entry.exec) + "\n";
  // Optional keys are left out altogether when empty, rather than written with an empty value.
  if (!entry.icon.empty()) out += "Icon=" + escape_desktop_value(entry.icon) + "\n";
  if (!entry.comment.empty()) out += "Comment=" + escape_desktop_value(entry.comment) + "\n";
  out += "Terminal=false\n";
  if (entry.autostart) out += "X-GNOME-Autostart-enabled=true\n";
  return out;
}

// Creates missing parent folders first. The temporary file sits beside the target because rename
// replaces a file in one step only within a single file system. Failures after its creation remove
// it again and leave the target as it was.
Result<void, std::string> replace_desktop_file(const fs::path& file, std::string_view content) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(file.parent_path().string() + ": " + error.message());
  std::random_device random;
  const fs::path temporary = file.parent_path() / ("." + file.filename().string() + "." +
                                                   std::to_string(random()) + ".tmp");
  // O_EXCL makes the open fail if the name is already taken, so an existing file or link is never
  // written through.
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(temporary.string() + ": " + std::strerror(errno));
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from the count reached; a call
  // interrupted by a signal is repeated.
  while (written < content.size()) {
    const auto n = ::write(fd.get(), content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error text is taken before unlink, which may change errno.
      const std::string why = std::strerror(errno);
      ::unlink(temporary.c_str());
      return std::unexpected(temporary.string() + ": " + why);
    }
    written += static_cast<std::size_t>(n);
  }
  // fchmod sets the mode exactly, since the umask can take bits from the one given to open. The
  // file is closed before the rename so that an error reported at close stops the replacement;
  // release gives up ownership, so fd does not close it a second time.
  if (::fchmod(fd.get(), 0644) != 0 || ::close(fd.release()) != 0 ||
      ::rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return std::unexpected(file.string() + ": " + why);
  }
  return {};
}

Result<void, std::string> write_desktop_entry(const fs::path& file, const DesktopEntry& entry) {
  return replace_desktop_file(file, render_desktop_entry(entry));
}

// A missing file is a success holding nullopt, which lets callers tell "not there yet" from an
// unreadable file. An existing empty file gives an empty string.
Result<std::optional<std::string>, std::string> read_desktop_file(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(file.string() + ": " + std::strerror(errno));
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(file.string() + ": " + std::strerror(errno));
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

namespace {

constexpr std::string_view kEntryGroup = "Desktop Entry";
constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

std::string_view trim_start(std::string_view text) {
  const auto at = text.find_first_not_of(kWhiteSpace);
  return at == std::string_view::npos ? std::string_view() : text.substr(at);
}

std::string_view trim_end(std::string_view text) {
  const auto at = text.find_last_not_of(kWhiteSpace);
  return at == std::string_view::npos ? std::string_view() : text.substr(0, at + 1);
}

enum class LineKind { comment, group, key };

// The views point into the line given to classify, so they hold only while that string lives
// unchanged.
struct EntryLine {
  LineKind kind = LineKind::comment;
  std::string_view name;   // of the group or the key
  std::string_view value;  // of a key
};

// None: not a line of a desktop entry. Blank lines count as comments.
std::optional<EntryLine> classify(std::string_view raw) {
  const auto line = trim_start(raw);
  if (line.empty() || line.front() == '#') return EntryLine{};
  if (line.front() == '[') {
    const auto close = line.find(']');
    // A close bracket at position 1 means an empty group name, as in [].
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    const auto name = line.substr(1, close - 1);
    // White space may follow the bracket, other text may not: "[a]  " is a group, "[a] x" is
    // refused.
    if (name.find('[') != std::string_view::npos || !trim_start(line.substr(close + 1)).empty())
      return std::nullopt;
    return EntryLine{LineKind::group, name, {}};
  }
  // The first = splits the line, so Exec=env A=1 has the key Exec and the value env A=1.
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const auto key = trim_end(line.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return EntryLine{LineKind::key, key, trim_end(trim_start(line.substr(equals + 1)))};
}

}  // namespace

// Lines are stored as they came, without their newline but with their indentation and any carriage
// return, so text can give them back. Empty input has no lines and fails for want of the group.
Result<DesktopEntryLines, std::string> DesktopEntryLines::parse(std::string_view text) {
  if (!is_valid_utf8(text) || text.find('\0') != std::string_view::npos)
    return std::unexpected(std::string("not UTF-8 text"));
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    // A last line without a newline ends at the text's end. A final newline adds no extra empty
    // line: "a\n" gives one line.
    const auto end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  bool in_group = false;
  bool has_entry_group = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto line = classify(lines[i]);
    const std::string where = "line " + std::to_string(i + 1);
    if (!line) return std::unexpected(where + " is not a key, a group or a comment");
    if (line->kind == LineKind::group) {
      in_group = true;
      has_entry_group = has_entry_group || line->name == kEntryGroup;
    } else if (line->kind == LineKind::key && !in_group) {
      return std::unexpected(where + " holds a key before any group");
    }
  }
  if (!has_entry_group) return std::unexpected(std::string("no [Desktop Entry] group"));
  return DesktopEntryLines(std::move(lines));
}

// Goes through all lines instead of stopping at a match, so a later duplicate wins, even one in a
// second [Desktop Entry] group. The result is a copy and outlives later edits.
std::optional<std::string> DesktopEntryLines::value(std::string_view key) const {
  std::optional<std::string> found;
  bool in_entry = false;
  for (const auto& text : lines_) {
    const auto line = classify(text);
    if (line->kind == LineKind::group) in_entry = line->name == kEntryGroup;
    if (in_entry && line->kind == LineKind::key && line->name == key) found = line->value;
  }
  return found;
}

// The key must be non-empty and, like the value, free of raw newlines, or the stored element would
// no longer be one valid line. Duplicates are all rewritten, in repeated groups too, so value
// finds the new text whichever it reads.
void DesktopEntryLines::set(std::string_view key, std::string_view value) {
  std::string replacement = std::string(key) + "=" + std::string(value);
  bool replaced = false;
  bool in_entry = false;
  bool first_entry_done = false;
  std::optional<std::size_t> insert_after;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto line = classify(lines_[i]);
    if (line->kind == LineKind::group) {
      if (in_entry) first_entry_done = true;
      in_entry = line->name == kEntryGroup;
      // The header is the fallback place, for a group that has no keys yet.
      if (in_entry && !first_entry_done && !insert_after) insert_after = i;
      continue;
    }
    if (!in_entry || line->kind != LineKind::key) continue;
    // Moves on with each key of the first such group. With [Desktop Entry], Name=A, a blank line
    // and another group, it ends at index 1, so a new key goes in at index 2, before the blank
    // line.
    if (!first_entry_done) insert_after = i;
    if (line->name == key) {
      lines_[i] = replacement;
      replaced = true;
    }
  }
  if (!replaced && insert_after) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insert_after) + 1,
                  std::move(replacement));
  }
}

// Ends each line with a newline, so a file that lacked the final one gains it.
std::string DesktopEntryLines::text() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line;
    out.push_back('\n');
  }
  return out;
}

// Only the end is trimmed and case counts: "true " is true, while " true" and "True" give none.
std::optional<bool> desktop_boolean(std::string_view value) {
  const auto word = trim_end(value);
  if (word == "true" || word == "1") return true;
  if (word == "false" || word == "0") return false;
  return std::nullopt;
}

namespace {

fs::path home_folder(const Environment& env) {
  if (auto home = env.get("HOME"); home && !home->empty()) return *home;
  return ".";
}

}  // namespace

// An empty variable counts as unset. With HOME missing as well, the result is ./.config, relative
// to the working folder.
fs::path xdg_config_home(const Environment& env) {
  if (auto config = env.get("XDG_CONFIG_HOME"); config && !config->empty()) return *config;
  return home_folder(env) / ".config";
}

}  // namespace tovanel
