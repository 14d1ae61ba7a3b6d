#include "common/local_path_text.hpp"

#include "common/hex.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace {

constexpr std::string_view kLocalhost = "localhost";

bool stays_literal(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view encoded) {
  std::string decoded;
  decoded.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      decoded.push_back(encoded[i]);
      continue;
    }
    const int high = i + 2 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(encoded[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

std::string local_path_text(std::string_view path) {
  if (is_valid_utf8(path)) return std::string(path);
  if (!path.starts_with('/')) return utf8_lossy(path);
  std::string text(kLocalPathUriPrefix);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (stays_literal(byte)) {
      text.push_back(c);
    } else {
      text.push_back('%');
      append_hex_byte(text, byte, HexCase::upper);
    }
  }
  return text;
}

std::string native_local_path(std::string_view text) {
  if (!text.starts_with(kLocalPathUriPrefix)) return std::string(text);
  std::string_view rest = text.substr(kLocalPathUriPrefix.size());
  if (rest.starts_with(kLocalhost)) rest.remove_prefix(kLocalhost.size());
  if (!rest.starts_with('/')) return std::string(text);
  auto decoded = percent_decode(rest);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::string(text);
  return std::move(*decoded);
}

std::string local_path_display(std::string_view text) {
  return utf8_lossy(native_local_path(text));
}

}  // namespace tovanel
