# SPDX-License-Identifier: GPL-3.0-or-later
# The emulator's layers as CMake libraries, enforced by the compiler.
#
#   foundation   bytes, cycle counters, state streams, host files, random
#   host         the small interfaces and records between the machine and
#                its hosts (clock, sinks, options, input readings, key codes)
#   z80          the processor (header only)
#   subsystems   video, input, storage, sound, ports, debug: each uses only
#                the foundation, host and the libraries it declares
#   machine      the machine and its devices; it exports one header,
#                machine/machine.h, the interface every front-end drives
#   frontend     what every front-end shares: the picture surface, disk
#                files, settings, snapshots, screenshots
#   programs     the desktop program, the headless runner, the tools
#
# Every target is given one include folder of its own, a "view" in the build
# tree holding links to the headers it may include and to nothing else: the
# headers of its own folder, the exported headers of the libraries it uses,
# and what those export in turn through their public uses. An include of
# any other header, spelled "machine/machine_core.h" or
# <video/renderer.h>, does not compile. A relative spelling
# ("../video/renderer.h") would reach past the view, so before a target
# builds every include of its files is also resolved and checked against
# the view; a file that reaches elsewhere fails the build.
#
# kivrel_layer_library(NAME FOLDER folder [INTERFACE] [SOURCES src...]
#                      [USES lib...] [PRIVATE_USES lib...] [EXPORTS header...]
#                      [LINKS target...])
#   A library of sources in src/<folder>/. USES are the libraries whose
#   headers its own headers include (passed on to its users); PRIVATE_USES
#   those only its sources need. EXPORTS names the headers of its folder
#   other libraries may include (default: all). LINKS are further targets
#   linked privately (outside libraries such as libpng).
#
# kivrel_layered_target(TARGET [USES lib...] [OWN_DIR dir])
#   Gives a program or other target its view: its own directory's headers
#   (OWN_DIR, default the current source directory, included by file name)
#   and the exports of the libraries it uses.
set(KIVREL_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
set(KIVREL_LAYER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_layer_includes.cmake)
set(KIVREL_VIEW_ROOT ${PROJECT_BINARY_DIR}/layer_views)

# The headers (paths relative to src/) a consumer of these libraries sees.
function(kivrel_public_view out)
  set(view "")
  foreach(lib IN LISTS ARGN)
    get_property(headers TARGET ${lib} PROPERTY KIVREL_PUBLIC_VIEW)
    list(APPEND view ${headers})
  endforeach()
  list(REMOVE_DUPLICATES view)
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# Makes the view folder of a target and the include check of its files.
function(kivrel_make_view target viewHeaders checkedFiles)
  set(viewDir ${KIVREL_VIEW_ROOT}/${target})
  file(REMOVE_RECURSE ${viewDir})
  foreach(header IN LISTS viewHeaders)
    get_filename_component(dir ${viewDir}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${KIVREL_SOURCE_ROOT}/${header} ${viewDir}/${header} SYMBOLIC COPY_ON_ERROR)
  endforeach()
  file(MAKE_DIRECTORY ${viewDir})

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes_checked)
  string(REPLACE ";" "|" fileList "${checkedFiles}")
  string(REPLACE ";" "|" viewList "${viewHeaders}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DTARGET=${target}" "-DFILES=${fileList}" "-DVIEW=${viewList}"
            "-DROOT=${KIVREL_SOURCE_ROOT}" "-DSTAMP=${stamp}" -P ${KIVREL_LAYER_CHECK_SCRIPT}
    DEPENDS ${checkedFiles} ${KIVREL_LAYER_CHECK_SCRIPT}
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
  target_include_directories(${target} PRIVATE ${viewDir})
endfunction()

function(kivrel_layer_library name)
  cmake_parse_arguments(ARG "INTERFACE" "FOLDER" "SOURCES;USES;PRIVATE_USES;EXPORTS;LINKS" ${ARGN})
  set(folderDir ${KIVREL_SOURCE_ROOT}/${ARG_FOLDER})
  file(GLOB ownHeaders CONFIGURE_DEPENDS RELATIVE ${KIVREL_SOURCE_ROOT} ${folderDir}/*.h)
  if(ARG_EXPORTS)
    set(exported "")
    foreach(header IN LISTS ARG_EXPORTS)
      list(APPEND exported ${ARG_FOLDER}/${header})
    endforeach()
  else()
    set(exported ${ownHeaders})
  endif()

  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_USES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_USES} PRIVATE ${ARG_PRIVATE_USES} ${ARG_LINKS})
  endif()

  kivrel_public_view(usedView ${ARG_USES})
  set(publicView ${exported} ${usedView})
  list(REMOVE_DUPLICATES publicView)
  set_property(TARGET ${name} PROPERTY KIVREL_PUBLIC_VIEW ${publicView})
  set_property(TARGET ${name} PROPERTY KIVREL_FOLDER ${ARG_FOLDER})
  if(ARG_INTERFACE)
    return()
  endif()

  kivrel_public_view(privateView ${ARG_PRIVATE_USES})
  set(view ${ownHeaders} ${usedView} ${privateView})
  list(REMOVE_DUPLICATES view)
  set(checked "")
  foreach(header IN LISTS ownHeaders)
    list(APPEND checked ${KIVREL_SOURCE_ROOT}/${header})
  endforeach()
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "\\.(h|cpp)$")
      if(IS_ABSOLUTE ${source})
        list(APPEND checked ${source})
      else()
        list(APPEND checked ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES checked)
  kivrel_make_view(${name} "${view}" "${checked}")
endfunction()

function(kivrel_layered_target target)
  cmake_parse_arguments(ARG "" "OWN_DIR" "USES" ${ARGN})
  if(NOT ARG_OWN_DIR)
    set(ARG_OWN_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  kivrel_public_view(view ${ARG_USES})
  get_target_property(sources ${target} SOURCES)
  file(GLOB ownHeaders CONFIGURE_DEPENDS ${ARG_OWN_DIR}/*.h)
  set(checked ${ownHeaders})
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.(h|cpp)$")
      if(IS_ABSOLUTE ${source})
        list(APPEND checked ${source})
      else()
        list(APPEND checked ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES checked)
  target_link_libraries(${target} PRIVATE ${ARG_USES})
  kivrel_make_view(${target} "${view}" "${checked}")
endfunction()
