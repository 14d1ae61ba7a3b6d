#pragma once
// A compact JSON writer for records whose every key is always written, in a
// fixed order, with absent values as null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) { out_.reserve(out_.size() + 128); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // Starts a member; the next value written is its value.
  JsonWriter& key(std::string_view name);

  JsonWriter& null();
  JsonWriter& value(bool flag);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(std::uint64_t number);
  JsonWriter& value(std::uint32_t number) { return value(std::uint64_t{number}); }
  JsonWriter& value(std::uint8_t number) { return value(std::uint64_t{number}); }
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(std::int32_t number) { return value(std::int64_t{number}); }
  // Shortest text that reads back to the same double; null when not finite.
  JsonWriter& value(double number);
  // Inserts already-written JSON text as one value.
  JsonWriter& raw(std::string_view json);

  template <class T>
  JsonWriter& value(const std::optional<T>& maybe) {
    return maybe ? value(*maybe) : null();
  }

 private:
  void separate();

  std::string& out_;
  bool need_comma_ = false;
};

}  // namespace tovanel
