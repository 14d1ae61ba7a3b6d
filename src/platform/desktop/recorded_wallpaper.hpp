#pragma once
// The current wallpaper of a backend that keeps a record of the pictures it
// put on each monitor (a RootWindowRecord in its state folder): the record's
// picture of the main monitor, while the record is this session's and the
// desktop still shows what the program put there.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

// None without a main monitor among `monitors`, without a record, for another
// session's record, or when `still_shown` (asked last) says no; a record that
// cannot be read fails.
Result<std::optional<std::filesystem::path>, DesktopError> recorded_main_picture(
    const std::vector<NativeMonitor>& monitors, const std::filesystem::path& record_file,
    std::string_view session, const std::function<bool()>& still_shown);

}  // namespace tovanel
