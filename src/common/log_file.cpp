/*
 * Turns messages into timestamped lines and appends them to a file opened anew for each write.
 * append_log_line() formats the line and passes it to append_log_text(), which writes what it gets
 * as it stands, so escaping has to happen before that call.
 */
#include "common/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "common/hex.hpp"
#include "common/rfc3339.hpp"
#include "common/unique_fd.hpp"

namespace tovanel {

namespace {

void append_escaped(std::string& out, std::string_view message) {
  for (const char c : message) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20;
    // unsigned, it passes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Byte 0x07, for example, becomes the four characters \x07.
      out += "\\x";
      append_hex_byte(out, byte);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

std::string escape_log_text(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

std::string format_log_line(std::string_view message, const Clock& clock) {
  std::string line = "[";
  line += format_rfc3339_utc(clock.now());
  line += "] ";
  append_escaped(line, message);
  line.push_back('\n');
  return line;
}

void append_log_line(const std::filesystem::path& logs_dir, std::string_view file_name,
                     std::string_view message, const Clock& clock) {
  append_log_text(logs_dir, file_name, format_log_line(message, clock));
}

void append_log_text(const std::filesystem::path& logs_dir, std::string_view file_name,
                     std::string_view lines) {
  // Comes before open(), so an empty text does not create the file.
  if (lines.empty()) return;
  const auto path = logs_dir / file_name;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return;
  // O_APPEND keeps concurrent writers' lines whole; a short write loses the rest.
  [[maybe_unused]] const auto written = ::write(fd.get(), lines.data(), lines.size());
}

}  // namespace tovanel
