/*
 * Converts paths to text and back: local_path_text() encodes, native_local_path() decodes, and
 * local_path_display() decodes and then replaces what is not UTF-8.
 */
#include "common/local_path_text.hpp"

#include "common/text_escapes.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace {

constexpr std::string_view kLocalhost = "localhost";

}  // namespace

std::string local_path_text(std::string_view path) {
  if (is_valid_utf8(path)) return std::string(path);
  if (!path.starts_with('/')) return utf8_lossy(path);
  std::string text(kLocalPathUriPrefix);
  append_percent_encoded(text, path, kUriPathEncoding);
  return text;
}

std::string native_local_path(std::string_view text) {
  if (!text.starts_with(kLocalPathUriPrefix)) return std::string(text);
  std::string_view rest = text.substr(kLocalPathUriPrefix.size());
  if (rest.starts_with(kLocalhost)) rest.remove_prefix(kLocalhost.size());
  if (!rest.starts_with('/')) return std::string(text);
  auto decoded = percent_decode(rest);
  // Checked after decoding, since "%00" becomes a NUL only there.
  if (!decoded || decoded->find('\0') != std::string::npos) return std::string(text);
  return std::move(*decoded);
}

std::string local_path_display(std::string_view text) {
  return utf8_lossy(native_local_path(text));
}

}  // namespace tovanel
