/*
 * Parses the embedded JSON table of frame measurements once and answers lookups by frame id.
 * Parsing is tolerant: a field of the wrong type falls back to its default without discarding the
 * other entries.
 */
#include "print/print_frame_geometry.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <span>
#include <string>

namespace tovanel {

std::span<const unsigned char> embedded_print_frame_geometry();

namespace {

using Table = std::map<std::string, FrameGeometry, std::less<>>;

// A negative number, a fraction such as 12.0 or a string counts as 0.
std::uint32_t pixels(const nlohmann::json& value) {
  return value.is_number_unsigned() ? value.get<std::uint32_t>() : 0;
}

// The file is the program's own; a malformed one leaves every frame plain,
// which the geometry tests would show at once.
Table read_table() {
  const auto bytes = embedded_print_frame_geometry();
  const auto parsed =
      nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  Table table;
  if (!parsed.is_object() || !parsed.contains("frames") || !parsed["frames"].is_object()) {
    return table;
  }
  for (const auto& [id, entry] : parsed["frames"].items()) {
    FrameGeometry frame;
    if (const auto extra = entry.find("extra"); extra != entry.end()) frame.extra = pixels(*extra);
    if (const auto mat = entry.find("mat"); mat != entry.end() && mat->is_string()) {
      frame.mat = parse_hex_color(mat->get<std::string>());
    }
    // Insets count as given only with exactly four values, taken in array order; otherwise the
    // optional stays empty.
    if (const auto insets = entry.find("insets");
        insets != entry.end() && insets->is_array() && insets->size() == 4) {
      frame.insets = FrameInsets{pixels((*insets)[0]), pixels((*insets)[1]), pixels((*insets)[2]),
                                 pixels((*insets)[3])};
    }
    table.emplace(id, frame);
  }
  return table;
}

}  // namespace

// The table is built on the first call, and C++ makes concurrent first calls wait for it. Both
// possible results are static, so the reference stays valid for later use. The transparent
// comparator std::less<> lets the string_view be looked up without building a string.
const FrameGeometry& print_frame_geometry(std::string_view frame_id) {
  static const Table table = read_table();
  static const FrameGeometry plain;
  const auto found = table.find(frame_id);
  return found == table.end() ? plain : found->second;
}

}  // namespace tovanel
