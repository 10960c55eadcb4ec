# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the assembled ROM into a C++ source file.
#
#   cmake -DINPUT=kivrel_rom.bin -DOUTPUT=file.cpp -P embed_rom.cmake
#
# The build fails unless the image is exactly 16384 bytes, the size of the
# machine's system ROM.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
if(NOT size EQUAL 16384)
  message(FATAL_ERROR "${INPUT} is ${size} bytes; the system ROM must be 16384")
endif()

set(body "// Generated from rom/kivrel_rom.asm by embed_rom.cmake; do not edit.\n")
string(APPEND body "#include \"rom/builtin_rom.h\"\n\n#include <array>\n\nnamespace kivrel {\n\n")
string(APPEND body "namespace {\n\nconstexpr std::array<std::uint8_t, 16384> kImage{\n")
foreach(row RANGE 511)
  math(EXPR start "${row} * 64")
  string(SUBSTRING "${hex}" ${start} 64 line)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
  string(APPEND body "${line}\n")
endforeach()
string(APPEND body "};\n\n} // namespace\n\n")
string(APPEND body "std::span<const std::uint8_t> builtinSystemRom() { return kImage; }\n\n} // namespace kivrel\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
