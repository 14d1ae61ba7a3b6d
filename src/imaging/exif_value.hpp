#pragma once
// EXIF fields as the callers read them: the types they look at keep their
// values, any other type keeps the reader's rendering of it.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovanel {

struct ExifRational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

struct ExifAscii {
  std::vector<std::string> strings;  // raw bytes of each NUL-separated string
};
struct ExifShorts {
  std::vector<std::uint16_t> values;
};
struct ExifRationals {
  std::vector<ExifRational> values;
};
struct ExifOtherValue {
  std::string text;
};

using ExifValue = std::variant<ExifAscii, ExifShorts, ExifRationals, ExifOtherValue>;

enum class ExifDirectory {
  Primary,  // IFD0 of the primary image
  Gps,      // the GPS directory it points to
};

namespace exif_tag {
inline constexpr std::uint16_t kOrientation = 274;
inline constexpr std::uint16_t kMake = 0x010F;
inline constexpr std::uint16_t kModel = 0x0110;
inline constexpr std::uint16_t kGpsLatitudeRef = 1;
inline constexpr std::uint16_t kGpsLatitude = 2;
inline constexpr std::uint16_t kGpsLongitudeRef = 3;
inline constexpr std::uint16_t kGpsLongitude = 4;
}  // namespace exif_tag

// The fields of one file's EXIF block.
class ExifAttributes {
 public:
  void set(ExifDirectory directory, std::uint16_t tag, ExifValue value) {
    fields_.insert_or_assign({directory, tag}, std::move(value));
  }
  const ExifValue* find(ExifDirectory directory, std::uint16_t tag) const {
    const auto it = fields_.find({directory, tag});
    return it == fields_.end() ? nullptr : &it->second;
  }
  bool empty() const { return fields_.empty(); }

 private:
  std::map<std::pair<ExifDirectory, std::uint16_t>, ExifValue> fields_;
};

// An ASCII field's bytes split at each NUL; a final NUL ends the last string.
ExifAscii exif_ascii_from_bytes(std::span<const std::uint8_t> bytes);

// A value as display text. ASCII: each string in double quotes, `"` and `\`
// escaped with a backslash, bytes outside 0x20..0x7E as \xNN (lower-case hex),
// strings joined by ", ". Numbers are joined by ", ", rationals shown as n/d.
std::string exif_display_text(const ExifValue& value);

}  // namespace tovanel
