#pragma once
// libjpeg reports a fatal error by calling error_exit, which must not return:
// it keeps the library's message and jumps back to the caller's setjmp.
#include <array>
#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace tovanel {

struct LibjpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  std::array<char, JMSG_LENGTH_MAX> message;
};

[[noreturn]] inline void jump_on_libjpeg_error(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<LibjpegErrors*>(cinfo->err);
  errors->pub.format_message(cinfo, errors->message.data());
  std::longjmp(errors->jump, 1);
}

}  // namespace tovanel
