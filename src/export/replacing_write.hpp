#pragma once
// Exported files replace what the user chose only once they are complete.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.hpp"

namespace tovanel {

using FileWriter = std::function<Result<void, std::string>(int fd)>;

// Creates a hidden temporary file exclusively beside `target`, with the mode
// a new file gets (0666 less the umask), lets `write` fill it, then renames
// it over `target`. On any failure the temporary file is removed and
// `target` stays as it was.
Result<void, std::string> write_replacing(const std::filesystem::path& target,
                                          const FileWriter& write);

}  // namespace tovanel
