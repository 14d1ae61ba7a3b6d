#pragma once
// The interface files compiled into the program, Brotli-compressed, and the
// answer the `app://` scheme gives for a request path.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

struct EmbeddedFile {
  std::string_view path;  // request path, such as "/index.html"
  std::span<const std::uint8_t> brotli;
};

// The table the build generates from the built interface (ui/dist).
std::span<const EmbeddedFile> embedded_ui_files();

struct ServedFile {
  std::string body;
  std::string mime_type;
};

// The MIME type for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

// The table key for a request path: the query and fragment are dropped, "/" and
// "index.html" with any query both name "/index.html".
std::string app_request_key(std::string_view request_path);

// Decodes one Brotli stream.
Result<std::string, std::string> brotli_decode(std::span<const std::uint8_t> data);

enum class ServeError { NotFound, Corrupt };

// Looks the request up in `files` and decodes it.
Result<ServedFile, ServeError> serve_embedded(std::span<const EmbeddedFile> files,
                                              std::string_view request_path);

}  // namespace tovanel
