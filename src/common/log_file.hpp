#pragma once
// The diagnostic log line shared by "wallpaper.log", "photo_sync.log" and
// "group_cover_sync.log": "[<UTC RFC 3339>] <message>\n", appended.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/clock.hpp"

namespace tovanel {

// Control characters written as escapes (\n, \r, \t, \xNN), so text from
// outside cannot start a forged line in a log.
std::string escape_log_text(std::string_view text);

// The message is escaped as escape_log_text() escapes it.
std::string format_log_line(std::string_view message, const Clock& clock);

// Appends one line to `logs_dir`/`file_name` in a single write. The folder is
// not created; any failure loses the line and is not reported.
void append_log_line(const std::filesystem::path& logs_dir, std::string_view file_name,
                     std::string_view message, const Clock& clock);

// Appends lines already made by format_log_line, in a single write, as
// append_log_line does.
void append_log_text(const std::filesystem::path& logs_dir, std::string_view file_name,
                     std::string_view lines);

}  // namespace tovanel
