# The emulator's layers as CMake libraries.
#
#   foundation   bytes, clock, state streams, host files, random, settings
#   host         the host interfaces and their null and recording versions
#   z80          the processor (header only)
#   subsystems   video, input, storage, sound, ports, config, debug: each uses
#                only the foundation, host and interfaces it declares itself
#                (debug also reads the processor's registers)
#   machine      Machine, the port bus, the memory map, the frame scheduler,
#                snapshots and sound start-up: the only place that knows
#                every device
#
# kivrel_layer_library(NAME FOLDER folder [INTERFACE] [SOURCES src...] [USES lib...])
#   A library of sources in src/<folder>/ that links the kivrel libraries in
#   USES (and their own) publicly. Its files may include headers of its own
#   folder and of the folders of the libraries it uses: every
#   `#include "folder/..."` in them is checked before the library builds,
#   so an include that reaches up or sideways fails the build with the
#   file, the include and the folders it may use.
set(KIVREL_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
set(KIVREL_LAYER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_layer_includes.cmake)

function(kivrel_layer_library name)
  cmake_parse_arguments(ARG "INTERFACE" "FOLDER" "SOURCES;USES" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_USES})
    target_include_directories(${name} INTERFACE ${KIVREL_SOURCE_ROOT})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_USES})
    target_include_directories(${name} PUBLIC ${KIVREL_SOURCE_ROOT})
  endif()

  set(folders ${ARG_FOLDER})
  foreach(used IN LISTS ARG_USES)
    get_property(usedFolders TARGET ${used} PROPERTY KIVREL_FOLDERS)
    list(APPEND folders ${usedFolders})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(TARGET ${name} PROPERTY KIVREL_FOLDERS ${folders})

  set(folderDir ${KIVREL_SOURCE_ROOT}/${ARG_FOLDER})
  file(GLOB headers CONFIGURE_DEPENDS ${folderDir}/*.h)
  set(files ${headers})
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "\\.(h|cpp)$" AND NOT IS_ABSOLUTE ${source})
      list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.includes_checked)
  string(REPLACE ";" "|" fileList "${files}")
  string(REPLACE ";" "|" folderList "${folders}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DLIBRARY=${name}" "-DFILES=${fileList}" "-DALLOWED=${folderList}"
            "-DROOT=${KIVREL_SOURCE_ROOT}" "-DSTAMP=${stamp}" -P ${KIVREL_LAYER_CHECK_SCRIPT}
    DEPENDS ${files} ${KIVREL_LAYER_CHECK_SCRIPT}
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${stamp})
  add_dependencies(${name} ${name}_includes)
endfunction()
