/*
 * Turns a RootWindowRecord into lines of text and back, and keeps that text in a file. Writing
 * renders the whole record and swaps it in as one new file; reading loads the whole file and
 * parses it in one go, putting the file's name before any complaint. The two directions must
 * change together: the parser splits on single blanks, which works only because the renderer
 * escapes every text field.
 */
#include "platform/desktop/root_window_record.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "common/failure_of.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/text_escapes.hpp"
#include "common/unicode_space.hpp"
#include "common/write_all.hpp"
#include "platform/desktop/monitor_assignment.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// Compared as a whole line, so a record that starts with any other line, even one differing only
// in the number, is an error and not an absent record.
constexpr std::string_view kHeader = "tovanel-root-window-wallpaper 1";

std::string escape_field(std::string_view text) {
  // An empty field would vanish between the blanks.
  return text.empty() ? std::string("%") : percent_encoded(text, kBlankFreeEncoding);
}

Result<std::string, std::string> unescape_field(std::string_view field) {
  // Tested before decoding: a lone % stands for the empty text, and a real % was written as %25,
  // so the two cannot be confused.
  if (field == "%") return std::string();
  auto text = percent_decode(field);
  if (!text) return std::unexpected(std::string("malformed escape"));
  return std::move(*text);
}

// Yields at least one field, so callers may read fields[0]. Blanks are not merged: "pixmap " gives
// "pixmap" and an empty field. The views point into `line`, which must outlive them.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

std::string render_root_window_record(const RootWindowRecord& record) {
  std::string out(kHeader);
  out += "\ndisplay " + escape_field(record.display) + "\npixmap " + std::to_string(record.pixmap) +
         "\n";
  for (const auto& [device, image] : record.images) {
    out += "image " + escape_field(device) + " " + escape_field(image) + "\n";
  }
  return out;
}

Result<RootWindowRecord, std::string> parse_root_window_record(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) {
    return std::unexpected(std::string("not a root window wallpaper record"));
  }
  RootWindowRecord record;
  // Lines may come in any order; a repeated one replaces the earlier value, and an absent one
  // leaves the field's default. An unknown key refuses the whole record.
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const auto fields = split_fields(line);
    const auto bad = [&] { return std::unexpected("malformed record line: " + line); };
    if (fields[0] == "display" && fields.size() == 2) {
      auto display = unescape_field(fields[1]);
      if (!display) return bad();
      record.display = std::move(*display);
    } else if (fields[0] == "pixmap" && fields.size() == 2) {
      const auto* end = fields[1].data() + fields[1].size();
      // The number must fill the field: for "12x" from_chars stops at the x. An empty field needs
      // its own test, because there the stopping point already equals the end.
      if (fields[1].empty() || std::from_chars(fields[1].data(), end, record.pixmap).ptr != end)
        return bad();
    } else if (fields[0] == "image" && fields.size() == 3) {
      auto device = unescape_field(fields[1]);
      auto image = unescape_field(fields[2]);
      if (!device || !image) return bad();
      record.images[std::move(*device)] = std::move(*image);
    } else {
      return bad();
    }
  }
  return record;
}

Result<std::optional<RootWindowRecord>, std::string> read_root_window_record(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code error;
    // Tells an absent file from one that won't open. The link itself is looked at, so a dangling
    // link is an error, not none.
    if (!fs::exists(fs::symlink_status(file, error))) return std::nullopt;
    return std::unexpected(file.string() + ": cannot be read");
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(file.string() + ": cannot be read");
  auto record = parse_root_window_record(text.str());
  if (!record) return std::unexpected(file.string() + ": " + record.error());
  return std::move(*record);
}

Result<void, std::string> write_root_window_record(const fs::path& file,
                                                   const RootWindowRecord& record) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(file.parent_path().string() + ": " + error.message());
  // Made in the record's own folder, since a rename cannot cross file systems. Until the commit
  // the earlier record stays in place, so a failed write leaves it whole.
  auto pending = TRY(PendingFile::create(file.parent_path(), file.filename().string()));
  const std::string text = render_root_window_record(record);
  if (auto wrote = write_all(pending.fd(), text); !wrote) {
    return std::unexpected(file.string() + ": " + wrote.error());
  }
  return pending.commit(file);
}

std::optional<std::filesystem::path> recorded_picture(const RootWindowRecord& record,
                                                      std::string_view device_path) {
  const auto image = record.images.find(std::string(device_path));
  if (image == record.images.end()) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(image->second);
  if (trimmed.empty()) return std::nullopt;
  std::filesystem::path path{std::string(trimmed)};
  if (!path_exists(path)) return std::nullopt;
  return path;
}

}  // namespace tovanel
