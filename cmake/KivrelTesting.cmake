# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for the test tree.
#
# kivrel_add_test_suite(NAME [OWN_MAIN] SOURCES src... [Z80 prog.asm...] [LIBS lib...])
#   Builds a GoogleTest executable NAME from the sources, linked to the
#   machine, the front-end library and the shared test helpers (and to
#   GoogleTest's main() unless the sources bring their own), registers it
#   with CTest, and assembles the listed Z80 programs (relative to the
#   calling directory) into ${CMAKE_CURRENT_BINARY_DIR}/z80/<name>.bin, with
#   z80asm's label file beside it as <name>.lbl. The
#   executable finds them through the macro KIVREL_Z80_DIR, and test
#   fixtures of its own folder through KIVREL_TEST_SOURCE_DIR.
#
#   Tests are not held to the layers: they include any header of src/ (and
#   of tests/) by its path there, so that a test of a device reaches it
#   directly. LIBS names the further libraries a suite tests, for instance
#   the device libraries (kivrel_video, kivrel_storage, ...) whose code it
#   calls outside the machine, kivrel_frontend_png or kivrel_frontend_archive.
find_package(GTest REQUIRED)
find_program(KIVREL_Z80ASM z80asm REQUIRED)

# Gives a test, benchmark or fuzz target every header of src/ and tests/.
function(kivrel_test_includes target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
endfunction()

function(kivrel_add_test_suite name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;Z80;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kivrel_test_support GTest::gtest ${ARG_LIBS})
  kivrel_test_includes(${name})
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    KIVREL_Z80_DIR="${CMAKE_CURRENT_BINARY_DIR}/z80"
    KIVREL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set(outputs "")
  foreach(source ${ARG_Z80})
    get_filename_component(program ${source} NAME_WE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/z80/${program}.bin)
    add_custom_command(
      OUTPUT ${output}
      BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/z80/${program}.lbl
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/z80
      COMMAND ${KIVREL_Z80ASM} -I ${CMAKE_CURRENT_SOURCE_DIR}
              -o ${output} --label=${CMAKE_CURRENT_BINARY_DIR}/z80/${program}.lbl
              ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      COMMENT "Assembling ${source}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  if(outputs)
    add_custom_target(${name}_z80 DEPENDS ${outputs})
    add_dependencies(${name} ${name}_z80)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
