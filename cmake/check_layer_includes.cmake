# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a file includes a header of src/ outside its target's view,
# in any spelling: "folder/file.h", <folder/file.h> or a path relative to
# the including file ("../folder/file.h").
#
#   cmake -DTARGET=name -DFILES=a.h|b.cpp -DVIEW=video/crtc.h|host/x.h
#         -DROOT=src -DSTAMP=file -P check_layer_includes.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" view "${VIEW}")
file(REAL_PATH ${ROOT} root)
file(GLOB folderEntries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
set(problems "")
foreach(file IN LISTS files)
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" name "${line}")
    string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*\"" quoted "${line}")
    set(header "")
    if(quoted AND EXISTS ${dir}/${name})
      # Found beside the including file: where does it really lie?
      file(REAL_PATH ${dir}/${name} resolved)
      file(REAL_PATH ${dir} realDir)
      string(FIND "${resolved}" "${root}/" underRoot)
      if(underRoot EQUAL 0)
        file(RELATIVE_PATH header ${root} ${resolved})
        # A header of the file's own folder, named as such, is its own.
        get_filename_component(headerDir ${resolved} DIRECTORY)
        if(headerDir STREQUAL realDir AND NOT name MATCHES "/")
          set(header "")
        endif()
      endif()
    else()
      string(REGEX MATCH "^[^/]+" first "${name}")
      if(name MATCHES "/" AND first IN_LIST folderEntries)
        set(header ${name})
      endif()
    endif()
    if(header AND NOT header IN_LIST view)
      string(STRIP "${line}" shownLine)
      string(APPEND problems "  ${file}: ${shownLine}\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "${TARGET} includes headers outside the layers it may use:\n${problems}")
endif()
file(TOUCH ${STAMP})
