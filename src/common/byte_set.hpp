#pragma once
// A set of byte values, for saying which bytes an encoding writes as they are.
#include <array>
#include <cstdint>
#include <string_view>

namespace tovanel {

class ByteSet {
 public:
  constexpr ByteSet() = default;
  // The bytes of `members`.
  constexpr explicit ByteSet(std::string_view members) {
    for (const char c : members) add(static_cast<unsigned char>(c));
  }

  // The bytes from `first` to `last`, both included.
  static constexpr ByteSet range(unsigned char first, unsigned char last) {
    ByteSet set;
    for (unsigned byte = first; byte <= last; ++byte) set.add(static_cast<unsigned char>(byte));
    return set;
  }
  static constexpr ByteSet all() { return range(0x00, 0xFF); }
  // ASCII letters and digits.
  static constexpr ByteSet ascii_alphanumeric() {
    return range('A', 'Z') | range('a', 'z') | range('0', '9');
  }

  constexpr bool contains(unsigned char byte) const {
    return (words_[byte / 64] >> (byte % 64) & 1) != 0;
  }
  constexpr bool contains(char c) const { return contains(static_cast<unsigned char>(c)); }

  friend constexpr ByteSet operator|(ByteSet a, const ByteSet& b) {
    for (std::size_t i = 0; i < a.words_.size(); ++i) a.words_[i] |= b.words_[i];
    return a;
  }
  // The bytes not in `set`.
  friend constexpr ByteSet operator~(ByteSet set) {
    for (auto& word : set.words_) word = ~word;
    return set;
  }

 private:
  constexpr void add(unsigned char byte) { words_[byte / 64] |= std::uint64_t{1} << (byte % 64); }

  std::array<std::uint64_t, 4> words_{};
};

}  // namespace tovanel
