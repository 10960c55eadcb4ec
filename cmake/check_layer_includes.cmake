# Fails when a file includes a header of a folder its library may not use.
#
#   cmake -DLIBRARY=name -DFILES=a.h|b.cpp -DALLOWED=video|foundation|host
#         -DROOT=src -DSTAMP=file -P check_layer_includes.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" allowed "${ALLOWED}")
set(problems "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" folder "${line}")
    if(NOT folder IN_LIST allowed)
      file(RELATIVE_PATH shown ${ROOT} ${file})
      string(STRIP "${line}" line)
      string(APPEND problems "  ${shown}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(problems)
  string(REPLACE ";" ", " allowedText "${allowed}")
  message(FATAL_ERROR "${LIBRARY} may include only from ${allowedText}; these reach elsewhere:\n${problems}")
endif()
file(TOUCH ${STAMP})
