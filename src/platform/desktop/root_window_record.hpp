#pragma once
// What the root-window wallpaper last put on the screen: the display, the
// pixmap it published and the picture of each monitor. X keeps only pixels, so
// this is how the program later tells which picture a monitor shows.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

struct RootWindowRecord {
  std::string display;
  std::uint64_t pixmap = 0;
  std::map<std::string, std::string> images;  // device path -> picture path
  friend bool operator==(const RootWindowRecord&, const RootWindowRecord&) = default;
};

// Lines of blank-separated fields; bytes that would break a field (%, blanks,
// control characters) are written as %XX, so any path survives.
std::string render_root_window_record(const RootWindowRecord& record);
Result<RootWindowRecord, std::string> parse_root_window_record(const std::string& text);

// None when there is no file.
Result<std::optional<RootWindowRecord>, std::string> read_root_window_record(
    const std::filesystem::path& file);
// The picture the record names for a monitor, when that file is still there.
std::optional<std::filesystem::path> recorded_picture(const RootWindowRecord& record,
                                                      std::string_view device_path);
// Written under a temporary name and renamed into place.
Result<void, std::string> write_root_window_record(const std::filesystem::path& file,
                                                   const RootWindowRecord& record);

}  // namespace tovanel
