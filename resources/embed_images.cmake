# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the built-in 24-bit bitmaps into a C++ source file.
#
#   cmake -DOUTPUT=file.cpp -DIMAGES="name=path:width:height|..." -P embed_images.cmake
#
# Each bitmap must be an uncompressed 24-bit bottom-up Windows bitmap of the
# given size whose rows need no padding (width x 3 a multiple of 4); the
# build fails otherwise. The pixels are kept as stored: rows bottom first,
# each pixel blue, green, red.

function(read_le hex offset size out)
  math(EXPR start "${offset} * 2")
  math(EXPR length "${size} * 2")
  string(SUBSTRING "${hex}" ${start} ${length} bytes)
  set(value "")
  foreach(i RANGE ${size})
    if(i LESS size)
      math(EXPR pos "(${size} - 1 - ${i}) * 2")
      string(SUBSTRING "${bytes}" ${pos} 2 byte)
      string(APPEND value "${byte}")
    endif()
  endforeach()
  math(EXPR value "0x${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

set(body "// Generated from the bitmaps in resources/ by embed_images.cmake; do not edit.\n")
string(APPEND body "#include \"frontend/builtin_images.h\"\n\nnamespace kivrel::builtin {\n\nnamespace {\n")
set(table "")
string(REPLACE "|" ";" image_list "${IMAGES}")
foreach(entry ${image_list})
  string(REGEX MATCH "^([A-Za-z0-9_]+)=(.+):([0-9]+):([0-9]+)$" ok "${entry}")
  if(NOT ok)
    message(FATAL_ERROR "bad image entry ${entry}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  set(width ${CMAKE_MATCH_3})
  set(height ${CMAKE_MATCH_4})
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR fileSize "${hexLength} / 2")
  string(SUBSTRING "${hex}" 0 4 signature)
  read_le("${hex}" 10 4 dataOffset)
  read_le("${hex}" 18 4 fileWidth)
  read_le("${hex}" 22 4 fileHeight)
  read_le("${hex}" 28 2 bits)
  read_le("${hex}" 30 4 compression)
  math(EXPR dataSize "${width} * ${height} * 3")
  math(EXPR needed "${dataOffset} + ${dataSize}")
  math(EXPR rowPadding "(${width} * 3) % 4")
  if(NOT signature STREQUAL "424d" OR NOT fileWidth EQUAL width OR NOT fileHeight EQUAL height
     OR NOT bits EQUAL 24 OR NOT compression EQUAL 0 OR fileSize LESS needed
     OR NOT rowPadding EQUAL 0)
    message(FATAL_ERROR "${path} is not a ${width} x ${height} 24-bit bitmap without row padding")
  endif()
  # One line of the array per bitmap row.
  math(EXPR rowLength "${width} * 6")
  math(EXPR lastRow "${height} - 1")
  set(pixels "")
  foreach(row RANGE ${lastRow})
    math(EXPR start "(${dataOffset} * 2) + ${row} * ${rowLength}")
    string(SUBSTRING "${hex}" ${start} ${rowLength} line)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
    string(APPEND pixels "${line}\n")
  endforeach()
  string(APPEND body "const uint8_t k_${name}[${dataSize}] = {\n${pixels}};\n")
  string(APPEND table "const Image ${name}{${width}, ${height}, k_${name}};\n")
endforeach()
string(APPEND body "} // namespace\n\n${table}\n} // namespace kivrel::builtin\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
