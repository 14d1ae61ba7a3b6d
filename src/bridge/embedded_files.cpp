/*
 * Answers a request path from a table of Brotli-compressed files. serve_embedded turns the path
 * into a key, searches the table for exactly that key, decodes the entry whole into memory and
 * picks the MIME type from the same key. Nothing is cached, so each request decodes its file
 * again.
 */
#include "bridge/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "common/unicode_case.hpp"

namespace tovanel {

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes = {{
      {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},      {".json", "application/json"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},    {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
      {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
      {".woff", "font/woff"},    {".txt", "text/plain"},        {".gif", "image/gif"},
      {".bmp", "image/bmp"},     {".tif", "image/tiff"},        {".tiff", "image/tiff"},
      {".heic", "image/heic"},   {".heif", "image/heif"},
  }};
  // The last dot anywhere in the path counts: "/a.min.js" looks up ".js", while "/v1.2/file" looks
  // up ".2/file", matches nothing and gets the default type.
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string extension = ascii_lower(std::string(path.substr(dot)));
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

std::string app_request_key(std::string_view request_path) {
  const auto end = request_path.find_first_of("?#");
  // Without a ? or #, end is npos and substr takes the whole path. "index.html?v=2" is cut to
  // "index.html" and then gains its slash; an empty path becomes "/" and so names the index too.
  std::string path(request_path.substr(0, end));
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  if (path == "/") return "/index.html";
  return path;
}

Result<std::string, std::string> brotli_decode(std::span<const std::uint8_t> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected("cannot create a Brotli decoder");
  std::string out;
  std::array<std::uint8_t, 16384> buffer{};
  const std::uint8_t* next_in = data.data();
  std::size_t available_in = data.size();
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    const auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // available_out is now the space left unused, so with 384 left, 16000 of the 16384 bytes are
    // kept. This comes before the result is tested because the last round can carry output too.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All the input was given at the start, so a wish for more means the stream ends early.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      return std::unexpected("truncated Brotli stream");
    }
    return std::unexpected(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

Result<ServedFile, ServeError> serve_embedded(std::span<const EmbeddedFile> files,
                                              std::string_view request_path) {
  const std::string key = app_request_key(request_path);
  const auto found = std::find_if(files.begin(), files.end(),
                                  [&](const EmbeddedFile& file) { return file.path == key; });
  if (found == files.end()) return std::unexpected(ServeError::NotFound);
  auto body = brotli_decode(found->brotli);
  if (!body) return std::unexpected(ServeError::Corrupt);
  return ServedFile{std::move(*body), std::string(mime_type_for(key))};
}

}  // namespace tovanel
