# Script mode: writes OUTPUT, a C++ file holding INPUT's bytes behind FUNCTION().
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "#include <cstddef>\n#include <span>\nnamespace tovanel {\nnamespace {\nconst unsigned char kBytes[${size} + 1] = {\n${bytes}0};\n}\nstd::span<const unsigned char> ${FUNCTION}() { return {kBytes, ${size}}; }\n}  // namespace tovanel\n")
