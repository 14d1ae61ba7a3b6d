/*
 * Words the two refusal messages from the numbers given; the callers do the checking.
 */
#include "imaging/data_reach.hpp"

namespace tovanel {

std::string data_too_short(std::uint64_t width, std::uint64_t height, std::uint64_t data_bytes) {
  return "the image declares " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than its " + std::to_string(data_bytes) + " bytes of image data can hold";
}

std::string runs_past_end(const std::string& what, std::uint64_t at, std::uint64_t length,
                          std::uint64_t file_size) {
  // For example, "chunk", 100, 5000 and 2048 read "chunk at byte 100 declares 5000 bytes, past the
  // end of the file at byte 2048".
  return what + " at byte " + std::to_string(at) + " declares " + std::to_string(length) +
         " bytes, past the end of the file at byte " + std::to_string(file_size);
}

}  // namespace tovanel
