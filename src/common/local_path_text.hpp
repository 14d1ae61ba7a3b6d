#pragma once
// Local file paths as text. The kernel names files by bytes, while the
// database, the pages and JSON carry UTF-8 text. A path whose bytes are UTF-8
// is its own text, unchanged; any other path is written as a file: URI whose
// percent-escapes hold its exact bytes, so that the text still names that one
// file when it comes back from a page or a stored row.
#include <string>
#include <string_view>

namespace tovanel {

// "file://" followed by the path with every byte other than ASCII letters,
// digits, "-", ".", "_", "~" and "/" as "%XX" (upper-case hex digits).
inline constexpr std::string_view kLocalPathUriPrefix = "file://";

// `path` itself when it is UTF-8, else its file: URI. Only an absolute path
// has a URI: a relative one that is not UTF-8 comes back with U+FFFD.
std::string local_path_text(std::string_view path);

// The path a text names: the bytes of an absolute file: URI (no host, or
// "localhost"), else the text itself. A URI that cannot be decoded, or holds
// a NUL, names nothing and comes back unchanged, so opening it fails.
std::string native_local_path(std::string_view text);

// The path a text names, for showing: ill-formed bytes as U+FFFD.
std::string local_path_display(std::string_view text);

}  // namespace tovanel
